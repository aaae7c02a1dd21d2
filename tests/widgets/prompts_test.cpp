// The seam's real file dialogs, answered by the test from a timer: a dialog opened and closed
// leaves nothing behind, counted as live Qt objects through Qt's own object hooks.
#include "widgets/prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>

#include <mutex>
#include <set>

extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {

// Every QObject made and not yet destroyed while counting (Qt's hooks for debugging tools). The
// dialog's file model makes and destroys objects on its own thread, so the set is locked.
std::set<QObject*>* Live = nullptr;
std::mutex LiveLock;
void Added(QObject* o)
{
    std::lock_guard lock(LiveLock);
    Live->insert(o);
}
void Removed(QObject* o)
{
    std::lock_guard lock(LiveLock);
    Live->erase(o);
}
constexpr int AddQObjectHook = 3, RemoveQObjectHook = 4;

struct CountObjects {
    CountObjects()
    {
        Live = new std::set<QObject*>;
        qtHookData[AddQObjectHook] = reinterpret_cast<quintptr>(&Added);
        qtHookData[RemoveQObjectHook] = reinterpret_cast<quintptr>(&Removed);
    }
    ~CountObjects()
    {
        qtHookData[AddQObjectHook] = 0;
        qtHookData[RemoveQObjectHook] = 0;
        std::lock_guard lock(LiveLock);
        delete Live;
        Live = nullptr;
    }
    // Threads of Qt's pool come and go with time, and image plugins load on first use: neither
    // belongs to a dialog.
    size_t live() const
    {
        std::lock_guard lock(LiveLock);
        size_t n = 0;
        for (QObject* o : *Live) {
            const QByteArray name = o->metaObject()->className();
            n += !(name.startsWith("QThread") || name == "QEventDispatcherGlib" || name.endsWith("Plugin") ||
                   name == "QFactoryLoader");
        }
        return n;
    }
    int dialogs() const
    {
        std::lock_guard lock(LiveLock);
        int n = 0;
        for (QObject* o : *Live)
            n += qobject_cast<QFileDialog*>(o) != nullptr;
        return n;
    }
};

// Answers the next modal dialog: types `name` and accepts, or rejects when name is empty.
void AnswerNextDialog(const QString& name)
{
    QTimer::singleShot(20, [name] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) {
            AnswerNextDialog(name); // not shown yet
            return;
        }
        if (name.isEmpty()) {
            d->reject();
            return;
        }
        d->selectFile(name);
        QMetaObject::invokeMethod(d, "accept");
    });
}

} // namespace

TEST(Prompts, AFileDialogOpenedAndClosedLeavesNothingBehind)
{
    QWidget window;
    window.show();
    CountObjects objects;
    auto openAndClose = [&](int i) {
        AnswerNextDialog({});
        if (i % 2)
            EXPECT_TRUE(prompts().saveFile(&window, QStringLiteral("导出"), QStringLiteral("CSV文件|*.csv"), QString()).isEmpty());
        else
            EXPECT_TRUE(prompts().openFile(&window, QStringLiteral("装入模式"), QStringLiteral("模式文件|*.MOD"), QString()).isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    // The first few may set up what every later one shares (caches, the style's objects).
    for (int i = 0; i < 4; ++i)
        openAndClose(i);
    const size_t after = objects.live();
    for (int i = 0; i < 20; ++i)
        openAndClose(i);
    EXPECT_EQ(objects.live(), after) << "Qt objects left behind by 20 file dialogs";
    EXPECT_LE(objects.dialogs(), 1);
}
