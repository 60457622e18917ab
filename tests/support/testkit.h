#pragma once
// Shared fixtures for the tests: fake platform seams that record what was asked, and a way
// to run a coroutine to its end from a test function.
#include "platform.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <vector>

namespace korvid::test {

// Runs `task` to completion inside a local event loop and gives its result, or rethrows what
// it threw.
template <typename T> T await(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result.emplace(true);
            } else {
                result.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto runner = run();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// A secure store in memory that can be told to fail.
class FakeSecureStore : public SecureStore {
public:
    struct State {
        QMap<QString, QString> values; // by the store's own names ("token@<origin>")
        bool failing = false;          // every call fails
        bool failingRemove = false;    // deleting fails
        bool failingWrite = false;     // writing fails
        // Calls wait unanswered until answerHeld() (a keychain behind an unlock prompt that
        // nobody answers); then they do what was asked.
        bool hanging = false;
        std::vector<std::coroutine_handle<>> held;
        int calls = 0;

        // Lets every held call go on, in the order they came. FakePlatform does this at its end.
        void answerHeld();

        // The token of `key` ("token", "parent_token") for the service at `origin`.
        void put(const QString &origin, const QString &key, const QString &value);
        QString get(const QString &origin, const QString &key) const;
        bool has(const QString &origin, const QString &key) const;
    };
    explicit FakeSecureStore(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    QCoro::Task<SecureRead> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    std::shared_ptr<State> m_state;
};

// Folders inside one temporary directory; Downloads may be switched off.
class TempFolders : public Folders {
public:
    struct State {
        QString root;
        bool hasDownloads = true;
    };
    explicit TempFolders(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    QString applicationSupport() override;
    std::optional<QString> downloads() override;
    QString temporary() override;

private:
    std::shared_ptr<State> m_state;
};

// Records the addresses and files that the application asked to open.
class RecordingOpener : public UrlOpener {
public:
    struct State {
        QList<QUrl> urls;
        QStringList files;
        bool succeed = true;
    };
    explicit RecordingOpener(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    bool openUrl(const QUrl &url) override;
    bool openFile(const QString &path) override;

private:
    std::shared_ptr<State> m_state;
};

// Gives the files a test has queued, as if the user had picked them.
class QueuedPicker : public FilePicker {
public:
    struct State {
        QList<QList<PickedFile>> many;
        QList<std::optional<PickedFile>> one;
        QList<QStringList> askedExtensions;
    };
    explicit QueuedPicker(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    QCoro::Task<QList<PickedFile>> pickFiles(QWidget *parent) override;
    QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent,
                                                    QStringList extensions) override;

private:
    std::shared_ptr<State> m_state;
};

// Installs all four fakes for the life of the object and puts everything that is written
// into a fresh temporary directory.
class FakePlatform {
public:
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

    QTemporaryDir dir;
    std::shared_ptr<FakeSecureStore::State> store = std::make_shared<FakeSecureStore::State>();
    std::shared_ptr<TempFolders::State> folders = std::make_shared<TempFolders::State>();
    std::shared_ptr<RecordingOpener::State> opener = std::make_shared<RecordingOpener::State>();
    std::shared_ptr<QueuedPicker::State> picker = std::make_shared<QueuedPicker::State>();
};

// Where the gallery PNGs go (KORVID_GALLERY_DIR); empty when unset.
QString galleryDir();

} // namespace korvid::test
