/*
 * Implements the fake platform seams that the tests install in place of the real ones. Each fake
 * holds only a shared_ptr to a State struct, and the test holds the same state through
 * FakePlatform. A test therefore sets up answers and reads back what was asked without touching
 * the fake itself. FakePlatform's constructor installs one fake of each kind. Its destructor
 * releases any held secure-store call and then clears the four setters. Secure-store calls suspend
 * on a small awaitable while the state is hanging, and answerHeld() resumes them in arrival order.
 */
#include "testkit.h"

#include "session.h"

#include <QDir>
#include <utility>

namespace korvid::test {

namespace {
// Suspends a call of the fake store while it hangs.
struct Held {
    // The pointer does not own the state; the coroutine that makes a Held keeps it alive through
    // its own shared_ptr.
    FakeSecureStore::State *state;
    // When the store is not hanging, the call goes straight on without suspending.
    bool await_ready() const noexcept { return !state->hanging; }
    // The handle is parked in the state, and only answerHeld() resumes it.
    void await_suspend(std::coroutine_handle<> h) { state->held.push_back(h); }
    void await_resume() const noexcept {}
};
} // namespace

void FakeSecureStore::State::answerHeld()
{
    // The list is taken out first, so any call made while resuming lands in a fresh list rather
    // than the vector being walked.
    const std::vector<std::coroutine_handle<>> waiting = std::exchange(held, {});
    for (const std::coroutine_handle<> h : waiting)
        h.resume();
}

// Each call keeps the state alive itself: a held call may be answered after the store that
// took it was replaced.
QCoro::Task<SecureRead> FakeSecureStore::read(QString key)
{
    const std::shared_ptr<State> state = m_state;
    ++state->calls;
    Held held{state.get()};
    co_await std::move(held);
    // A failing store wins over a stored value. A failed read reports false, while a missing key
    // is a successful read with no value.
    if (state->failing)
        co_return SecureRead{false, std::nullopt};
    if (!state->values.contains(key))
        co_return SecureRead{true, std::nullopt};
    co_return SecureRead{true, state->values.value(key)};
}

QCoro::Task<bool> FakeSecureStore::write(QString key, QString value)
{
    const std::shared_ptr<State> state = m_state;
    ++state->calls;
    Held held{state.get()};
    co_await std::move(held);
    // failingWrite alone lets reads and removes keep working.
    if (state->failing || state->failingWrite)
        co_return false;
    state->values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> FakeSecureStore::remove(QString key)
{
    const std::shared_ptr<State> state = m_state;
    ++state->calls;
    Held held{state.get()};
    co_await std::move(held);
    if (state->failing || state->failingRemove)
        co_return false;
    state->values.remove(key);
    co_return true;
}

// Values are addressed by origin and key through SecureTokenStore::storeKey, so the test uses the
// same names under which the session's tokens are stored.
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
    // Unlike the other two folders, this one is only named, not created.
    return m_state->root + QStringLiteral("/support");
}

std::optional<QString> TempFolders::downloads()
{
    // When switched off, the fake reports no Downloads folder at all and creates nothing.
    if (!m_state->hasDownloads)
        return std::nullopt;
    const QString path = m_state->root + QStringLiteral("/Downloads");
    // The folder is made on each call if it is missing; mkpath also succeeds when it already
    // exists.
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
    // Every request is recorded, even when succeed is false.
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
    // Queued answers are used up one per call. An empty queue answers as a user who picked
    // nothing.
    if (m_state->many.isEmpty())
        co_return QList<PickedFile>{};
    co_return m_state->many.takeFirst();
}

QCoro::Task<std::optional<PickedFile>> QueuedPicker::pickFile(QWidget *, QStringList extensions)
{
    // The extensions are recorded before any answer is given, so a test can check them even when
    // nothing is queued.
    m_state->askedExtensions.append(extensions);
    if (m_state->one.isEmpty())
        co_return std::nullopt;
    co_return m_state->one.takeFirst();
}

FakePlatform::FakePlatform()
{
    // dir is declared before folders, so the temporary directory already exists when its path
    // becomes the root.
    folders->root = dir.path();
    platform::setSecureStore(std::make_unique<FakeSecureStore>(store));
    platform::setFolders(std::make_unique<TempFolders>(folders));
    platform::setUrlOpener(std::make_unique<RecordingOpener>(opener));
    platform::setFilePicker(std::make_unique<QueuedPicker>(picker));
}

FakePlatform::~FakePlatform()
{
    // A call left hanging finishes now, so that nothing waits past the test.
    store->hanging = false;
    store->answerHeld();
    platform::setSecureStore(nullptr);
    platform::setFolders(nullptr);
    platform::setUrlOpener(nullptr);
    platform::setFilePicker(nullptr);
}

QString galleryDir()
{
    // When the variable is unset, the path is empty and nothing is created. When it is set, the
    // folder is made so images can be written straight into it.
    const QString dir = qEnvironmentVariable("KORVID_GALLERY_DIR");
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    return dir;
}

} // namespace korvid::test
