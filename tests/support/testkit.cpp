#include "testkit.h"

#include "session.h"

#include <QDir>

namespace korvid::test {

QCoro::Task<SecureRead> FakeSecureStore::read(QString key)
{
    ++m_state->calls;
    if (m_state->failing)
        co_return SecureRead{false, std::nullopt};
    if (!m_state->values.contains(key))
        co_return SecureRead{true, std::nullopt};
    co_return SecureRead{true, m_state->values.value(key)};
}

QCoro::Task<bool> FakeSecureStore::write(QString key, QString value)
{
    ++m_state->calls;
    if (m_state->failing || m_state->failingWrite)
        co_return false;
    m_state->values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> FakeSecureStore::remove(QString key)
{
    ++m_state->calls;
    if (m_state->failing || m_state->failingRemove)
        co_return false;
    m_state->values.remove(key);
    co_return true;
}

void FakeSecureStore::State::put(const QString &origin, const QString &key, const QString &value)
{
    values.insert(SecureTokenStore::storeKey(origin, key), value);
}

QString FakeSecureStore::State::get(const QString &origin, const QString &key) const
{
    return values.value(SecureTokenStore::storeKey(origin, key));
}

bool FakeSecureStore::State::has(const QString &origin, const QString &key) const
{
    return values.contains(SecureTokenStore::storeKey(origin, key));
}

QString TempFolders::applicationSupport()
{
    return m_state->root + QStringLiteral("/support");
}

std::optional<QString> TempFolders::downloads()
{
    if (!m_state->hasDownloads)
        return std::nullopt;
    const QString path = m_state->root + QStringLiteral("/Downloads");
    QDir().mkpath(path);
    return path;
}

QString TempFolders::temporary()
{
    const QString path = m_state->root + QStringLiteral("/tmp");
    QDir().mkpath(path);
    return path;
}

bool RecordingOpener::openUrl(const QUrl &url)
{
    m_state->urls.append(url);
    return m_state->succeed;
}

bool RecordingOpener::openFile(const QString &path)
{
    m_state->files.append(path);
    return m_state->succeed;
}

QCoro::Task<QList<PickedFile>> QueuedPicker::pickFiles(QWidget *)
{
    if (m_state->many.isEmpty())
        co_return QList<PickedFile>{};
    co_return m_state->many.takeFirst();
}

QCoro::Task<std::optional<PickedFile>> QueuedPicker::pickFile(QWidget *, QStringList extensions)
{
    m_state->askedExtensions.append(extensions);
    if (m_state->one.isEmpty())
        co_return std::nullopt;
    co_return m_state->one.takeFirst();
}

FakePlatform::FakePlatform()
{
    folders->root = dir.path();
    platform::setSecureStore(std::make_unique<FakeSecureStore>(store));
    platform::setFolders(std::make_unique<TempFolders>(folders));
    platform::setUrlOpener(std::make_unique<RecordingOpener>(opener));
    platform::setFilePicker(std::make_unique<QueuedPicker>(picker));
}

FakePlatform::~FakePlatform()
{
    platform::setSecureStore(nullptr);
    platform::setFolders(nullptr);
    platform::setUrlOpener(nullptr);
    platform::setFilePicker(nullptr);
}

QString galleryDir()
{
    const QString dir = qEnvironmentVariable("KORVID_GALLERY_DIR");
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    return dir;
}

} // namespace korvid::test
