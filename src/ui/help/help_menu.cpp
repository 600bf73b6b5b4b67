#include "ui/help/help_menu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QWhatsThis>

#include "ui/color_scheme.h"
#include "ui/help/help_dialog.h"
#include "ui/help/help_html_help.h"
#include "ui/help/help_location.h"
#include "ui/help/help_viewer.h"

namespace kalvero {

QMenu* CreateHelpMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("HelpMenu"));
    // A menu is a window of its own and takes nothing from the main window's colours:
    // it gets the main window's dark scheme itself.
    TheColorScheme().ApplyCtlColor(menu, CTLCOLOR_DLG, PALETTE_MAIN);
    const struct {
        int command;
        const char* text;
    } entries[] = {{ID_HELP_TOPICS, "Help ..."}, {ID_HELP_ABOUT, "About ..."}};
    for (const auto& entry : entries) {
        QAction* action = menu->addAction(QString::fromUtf8(entry.text));
        action->setData(entry.command);
        action->setObjectName(QString::number(entry.command));
    }
    return menu;
}

int TrackHelpMenu(QWidget* owner, const QPoint& globalPos) {
    QPointer<QMenu> menu = CreateHelpMenu(owner);
    const QAction* chosen = menu->exec(globalPos);
    const int command = chosen != nullptr ? chosen->data().toInt() : 0;
    delete menu.data();
    return command;
}

void OnContextHelp(QWidget* mainWindow, QWidget* cueList) {
    RunHelpCommand(TrackHelpMenu(mainWindow, QCursor::pos()), mainWindow, cueList);
}

void ShowHelpTopic(QWidget* mainWindow) {
    char location[MAX_PATH];
    // A location that does not fit stays empty, and an empty location shows nothing.
    FormatHelpLocation(location, programFilesFolder);
    QRect area;
    if (mainWindow != nullptr) area = mainWindow->window()->frameGeometry();
    const int left = area.x();
    const int top = area.y();
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    auto* viewer = qobject_cast<HelpViewer*>(HtmlHelpA(mainWindow, location));
    if (viewer == nullptr) return;
    // The rectangle is the window's outer one, frame included, as the main window's is.
    viewer->PlaceFrameAt(HelpWindowRect(left, top, right, bottom));
}

void RunHelpCommand(int command, QWidget* mainWindow, QWidget* cueList) {
    switch (command) {
        case ID_HELP_TOPICS: ShowHelpTopic(mainWindow); break;
        case ID_HELP_ABOUT: {
            CHelpDialog about(mainWindow);
            about.DoModal();
            if (cueList != nullptr) cueList->setFocus(Qt::OtherFocusReason);
            break;
        }
        default: break;
    }
}

namespace {

// Watches the main window for the caption's help button and for right clicks that
// reach the window itself.
class ContextHelpFilter : public QObject {
public:
    ContextHelpFilter(QWidget* mainWindow, QWidget* cueList)
        : QObject(mainWindow), mainWindow_(mainWindow), cueList_(cueList) {}

    // The menu runs later, from the event loop, not inside the event being delivered.
    void Request() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!mainWindow_.isNull()) OnContextHelp(mainWindow_, cueList_);
            },
            Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != mainWindow_) return false;
        switch (event->type()) {
            case QEvent::EnterWhatsThisMode:
                // The help button asks for the "What's This?" mode; this window offers its
                // help menu instead.
                QWhatsThis::leaveWhatsThisMode();
                Request();
                return false;
            case QEvent::ContextMenu: {
                const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
                const QWidget* under = mainWindow_->childAt(menuEvent->pos());
                if (!cueList_.isNull() && under != nullptr &&
                    (under == cueList_ || cueList_->isAncestorOf(under))) {
                    return false;
                }
                Request();
                return true;
            }
            default: return false;
        }
    }

private:
    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> cueList_;
};

}  // namespace

void InstallContextHelp(QWidget* mainWindow, QWidget* cueList) {
    if (mainWindow == nullptr) return;
    const bool shown = mainWindow->isVisible();
    mainWindow->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    if (shown) mainWindow->show();  // changing the flags hides a shown window

    auto* filter = new ContextHelpFilter(mainWindow, cueList);
    filter->setObjectName(QStringLiteral("ContextHelp"));
    mainWindow->installEventFilter(filter);

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), mainWindow);
    f1->setObjectName(QStringLiteral("ContextHelpKey"));
    f1->setContext(Qt::WindowShortcut);
    QObject::connect(f1, &QShortcut::activated, filter, &ContextHelpFilter::Request);
}

}  // namespace kalvero
