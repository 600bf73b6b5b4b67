#include "ui/help/help_html_help.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHelpEngineCore>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "ui/help/help_location.h"
#include "ui/help/help_viewer.h"

namespace kalvero {

namespace {

// Process-wide binding to one help file. The help engine needs a collection database
// that it can write; it lives in a private temporary folder for as long as the file is
// bound, so nothing is written beside the installed program or in the user's settings.
struct Binding {
    std::unique_ptr<QTemporaryDir> collectionDir;
    QPointer<QHelpEngineCore> engine;
    QString file;       // the help file that is bound
    QString nameSpace;  // its namespace inside the engine
    QPointer<HelpViewer> viewer;
    bool failed = false;
    int loadAttempts = 0;
};

Binding& TheBinding() {
    static Binding binding;
    return binding;
}

void Release(Binding& b) {
    delete b.viewer.data();
    b.viewer = nullptr;
    delete b.engine.data();
    b.engine = nullptr;
    b.collectionDir.reset();
    b.file.clear();
    b.nameSpace.clear();
}

// Opens the help file; false when it is missing, unreadable or not a help file.
bool Load(Binding& b, const QString& file) {
    ++b.loadAttempts;
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable()) return false;
    const QString nameSpace = QHelpEngineCore::namespaceName(info.absoluteFilePath());
    if (nameSpace.isEmpty()) return false;

    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) return false;
    auto* engine =
        new QHelpEngineCore(dir->filePath(QStringLiteral("manual.qhc")), QCoreApplication::instance());
    engine->setReadOnly(false);  // registering the file writes to the private collection
    if (!engine->setupData() || !engine->registerDocumentation(info.absoluteFilePath())) {
        delete engine;
        return false;
    }
    b.collectionDir = std::move(dir);
    b.engine = engine;
    b.file = file;
    b.nameSpace = nameSpace;
    return true;
}

}  // namespace

void StartHelp() {
    Binding& b = TheBinding();
    Release(b);
    b.failed = false;
    b.loadAttempts = 0;
}

QWidget* HtmlHelpA(QWidget* caller, const char* location) {
    HelpLocation parts;
    if (!ParseHelpLocation(location, &parts)) return nullptr;
    Binding& b = TheBinding();
    if (b.failed) return nullptr;
    if (b.engine.isNull()) {
        if (!Load(b, parts.file)) {
            Release(b);
            b.failed = true;
            return nullptr;
        }
    } else if (b.file != parts.file) {
        return nullptr;  // one help file per process
    }

    QString topic = parts.topic;
    if (!topic.startsWith(QLatin1Char('/'))) topic.prepend(QLatin1Char('/'));
    // findFile looks the page up in every virtual folder of the namespace.
    const QUrl url =
        b.engine->findFile(QUrl(QStringLiteral("qthelp://%1/kalvero%2").arg(b.nameSpace, topic)));
    if (!url.isValid() || b.engine->fileData(url).isEmpty()) return nullptr;

    if (b.viewer.isNull()) b.viewer = new HelpViewer(b.engine, caller);
    b.viewer->ShowTopic(url);
    b.viewer->show();
    b.viewer->raise();
    return b.viewer;
}

void StopHelp() {
    // Closes the window and the engine while the application still runs and removes the
    // temporary collection; a recorded failure stays recorded.
    Release(TheBinding());
}

HtmlHelpBindingState HtmlHelpBinding() {
    const Binding& b = TheBinding();
    return {!b.engine.isNull(), b.failed, b.loadAttempts};
}

}  // namespace kalvero
