#include "uninstaller/uninstaller.h"

#include "uninstaller/no_follow_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace velmora {

namespace {

constexpr char kUninstallerName[] = "Velmora";

// The installation's record value that lists the files it placed outside the program
// folder: one "SHA-256  absolute path" line each, as sha256sum writes them.
constexpr char kRecordedFilesValue[] = "Files";
constexpr std::size_t kRecordedFilesMax = 65536;  // bytes read from it

// The files outside the program folder that Velmora may remove, by the folder they are
// in, in the order of removal. The polkit action goes only after the record: until then
// a run that fails can still be started again with the display kept.
struct KnownFile {
    std::string PlatformLayout::*folder;
    const char* path;  // below that folder
    DesktopCache cache;
    bool afterRecord = false;
};
const KnownFile kKnownFiles[] = {
    {&PlatformLayout::programFilesDir, "bin/kvo", DesktopCache::None},
    {&PlatformLayout::systemDataDir, "applications/Kalvero.desktop", DesktopCache::DesktopDatabase},
    {&PlatformLayout::systemDataDir, "icons/hicolor/256x256/apps/kalvero.png", DesktopCache::None},
    {&PlatformLayout::systemDataDir, "icons/hicolor/256x256/mimetypes/application-x-kalvero-show.png",
     DesktopCache::None},
    {&PlatformLayout::systemDataDir, "mime/packages/kalvero.xml", DesktopCache::MimeDatabase},
    {&PlatformLayout::systemDataDir, "man/man1/Kalvero.1.gz", DesktopCache::None},
    {&PlatformLayout::systemDataDir, "man/man1/kvo.1.gz", DesktopCache::None},
    {&PlatformLayout::systemDataDir, "man/man1/Velmora.1.gz", DesktopCache::None},
    {&PlatformLayout::systemDataDir, "polkit-1/actions/org.kalvero.velmora.policy", DesktopCache::None, true},
};

// The links that put programs on the PATH, each with the program below the install
// prefix it leads to.
const char* const kCommandLinks[][2] = {{"kvo", "bin/kvo"}, {"Kalvero", "Kalvero/Kalvero"}};

// The record's value that holds the command line the installation registered.
constexpr char kUninstallStringValue[] = "UninstallString";
constexpr std::size_t kUninstallStringMax = 4096;

// The lines "DIGEST  PATH" of a listing, by path. Other lines are skipped.
std::vector<std::pair<std::string, std::string>> ParseListing(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& line : Lines(text)) {
        if (line.size() < 67 || line.compare(64, 2, "  ") != 0) continue;
        const std::string digest = line.substr(0, 64);
        if (digest.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        entries.emplace_back(line.substr(66), digest);
    }
    return entries;
}

// Enters the invoking user's rights for the user folders and leaves them again.
class UserFolders {
public:
    explicit UserFolders(UninstallPlatform& platform)
        : platform_(platform), ok_(platform.EnterUserFolders()) {}
    ~UserFolders() {
        if (ok_) platform_.LeaveUserFolders();
    }
    bool ok() const { return ok_; }

private:
    UninstallPlatform& platform_;
    bool ok_;
};

}  // namespace

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string FormedPath::Text() const {
    std::string text = base;
    for (const auto& name : names) text += "/" + name;
    return text;
}

QString JoinCommandLine(const std::vector<std::string>& args) {
    QString line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += QLatin1Char(' ');
        line += QString::fromLocal8Bit(args[i].c_str());
        if (line.size() > kCommandLineMax) break;
    }
    if (line.size() > kCommandLineMax) {
        int cut = kCommandLineMax;
        // Never leave half of a surrogate pair at the end.
        if (line.at(cut - 1).isHighSurrogate()) --cut;
        line.truncate(cut);
    }
    return line;
}

bool IsPlainProductName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QChar(0) ||
            c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            return false;
        }
    }
    return true;
}

bool ParseArguments(const QString& commandLine, QString* productName, QString* firewallRuleName) {
    const QStringList tokens = commandLine.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (tokens.size() < 2 || !IsPlainProductName(tokens[0])) return false;
    *productName = tokens[0];
    *firewallRuleName =
        tokens[1].compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ? QString() : tokens[1];
    return true;
}

std::string BootRemovalLine(const std::string& path) {
    // tmpfiles takes the path as a glob pattern, in one quoted field with C escapes,
    // where "%" starts a specifier: each layer gets its own escape.
    std::string pattern;
    for (const char c : path) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') pattern += '\\';
        pattern += c;
    }
    std::string field = "\"";
    for (const unsigned char c : pattern) {
        if (c == '\\' || c == '"') {
            field += '\\';
            field += static_cast<char>(c);
        } else if (c == '%') {
            field += "%%";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            field += hex;
        } else {
            field += static_cast<char>(c);
        }
    }
    field += "\"";
    return "r " + field + " - - - - -\n";
}

int Uninstaller::Fail(const char* text, int code) {
    platform_.MessageBox(QString::fromUtf8(text), MessageIcon::Error, MessageButtons::Ok);
    return code;
}

bool Uninstaller::BuildPaths(const QString& productName) {
    const PlatformLayout& layout = platform_.Layout();
    if (layout.programFilesDir.empty() || layout.desktopDir.empty() || layout.programsDir.empty()) {
        return false;
    }
    const std::string name = productName.toStdString();
    target_.installDir = {layout.programFilesDir, {name}};
    target_.programExe = {layout.programFilesDir, {name, name}};
    target_.helpFile = {layout.programFilesDir, {name, name + ".qch"}};
    target_.uninstallerExe = {layout.programFilesDir, {name, kUninstallerName}};
    target_.desktopShortcut = {layout.desktopDir, {name + ".desktop"}};
    target_.startMenuShortcut = {layout.programsDir, {name + ".desktop"}};
    // An empty folder leaves the key without a place: it then does not exist.
    target_.userKeyPath = {layout.userConfigDir, {name}};
    target_.uninstallKeyPath = {layout.uninstallRecordDir, {name}};
    return true;
}

void Uninstaller::ReadRecordedFiles() {
    target_.recordedFiles.clear();
    const FormedPath& key = target_.uninstallKeyPath;
    if (key.names.empty()) return;
    Fd record = OpenChain(key, key.names.size());
    std::string listing;
    if (!record.ok() ||
        !ReadEntry(record.get(), kRecordedFilesValue, kRecordedFilesMax,
                   [&listing](const char* bytes, std::size_t size) { listing.append(bytes, size); })) {
        return;
    }
    const auto entries = ParseListing(listing);
    const PlatformLayout& layout = platform_.Layout();
    for (const KnownFile& known : kKnownFiles) {
        const std::string& folder = layout.*known.folder;
        // The record names files as they lie on the system, without a stand-in root.
        if (folder.empty() || folder.compare(0, layout.systemRoot.size(), layout.systemRoot) != 0) continue;
        FormedPath path{folder, {}};
        for (const QString& name : QString::fromUtf8(known.path).split(QLatin1Char('/'))) {
            path.names.push_back(name.toStdString());
        }
        const std::string onSystem = path.Text().substr(layout.systemRoot.size());
        for (const auto& [listed, digest] : entries) {
            if (listed == onSystem) {
                target_.recordedFiles.push_back({path, digest, known.cache, known.afterRecord});
                break;
            }
        }
    }
}

bool Uninstaller::RemoveRecordedFile(const RecordedFile& file, RecordedFileOutcome& outcome) {
    outcome = RecordedFileOutcome::Missing;
    Fd parent = OpenParent(file.path);
    if (!parent.ok()) return true;
    struct stat st {};
    if (!StatEntry(parent.get(), file.path.names.back(), &st)) return true;
    outcome = RecordedFileOutcome::Kept;
    if (Sha256OfEntry(parent.get(), file.path.names.back()) != file.sha256) return true;
    if (!DeleteOrSchedule(file.path, false)) return false;
    outcome = RecordedFileOutcome::Removed;
    return true;
}

bool Uninstaller::MatchesRecord(const QString& productName, const QString& firewallRuleName) {
    const PlatformLayout& layout = platform_.Layout();
    if (layout.uninstallRecordDir.empty() || layout.programFilesDir.empty() ||
        layout.programFilesDir.compare(0, layout.systemRoot.size(), layout.systemRoot) != 0) {
        return false;
    }
    const std::string product = productName.toStdString();
    Fd record = OpenChain(FormedPath{layout.uninstallRecordDir, {product}}, 1);
    std::string text;
    if (!record.ok() ||
        !ReadEntry(record.get(), kUninstallStringValue, kUninstallStringMax,
                   [&text](const char* bytes, std::size_t size) { text.append(bytes, size); })) {
        return false;
    }
    const std::vector<std::string> lines = Lines(text);
    // The installation registered "<prefix>/<product>/Velmora <product>/<rule>".
    const std::string program = (FormedPath{layout.programFilesDir, {product, kUninstallerName}})
                                    .Text()
                                    .substr(layout.systemRoot.size()) +
                                " ";
    if (lines.empty() || lines[0].compare(0, program.size(), program) != 0) return false;
    QString recordedProduct, recordedRule;
    if (!ParseArguments(QString::fromStdString(lines[0].substr(program.size())), &recordedProduct,
                        &recordedRule)) {
        return false;
    }
    return recordedProduct == productName && (firewallRuleName.isEmpty() || firewallRuleName == recordedRule);
}

bool Uninstaller::RegistryKeyExists(const FormedPath& key) {
    return !key.names.empty() && OpenChain(key, key.names.size()).ok();
}

// Deletes the key's values (files) and the key (folder); a key with subkeys (folders)
// is left whole and answers false.
bool Uninstaller::DeleteRegistryKey(const FormedPath& keyPath) {
    Fd parent = OpenParent(keyPath);
    if (!parent.ok()) return false;
    const std::string& leaf = keyPath.names.back();
    Fd key(::openat(parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!key.ok()) return false;

    std::vector<std::string> values;
    DIR* listing = ::fdopendir(::dup(key.get()));
    if (listing == nullptr) return false;
    bool hasSubkey = false;
    while (dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (!StatEntry(key.get(), name, &st) || S_ISDIR(st.st_mode)) {
            hasSubkey = true;
            break;
        }
        values.push_back(name);
    }
    ::closedir(listing);
    if (hasSubkey) return false;
    for (const auto& value : values) {
        if (::unlinkat(key.get(), value.c_str(), 0) != 0 && errno != ENOENT) return false;
    }
    return ::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) == 0;
}

bool Uninstaller::RemoveFirewallRule() {
    if (!platform_.FirewallPolicyAvailable()) return false;
    if (!target_.firewallRuleName.isEmpty()) {
        // The rule is the firewall's application profile of that name, if there is one.
        const std::string name = target_.firewallRuleName.toStdString();
        const std::string& rules = platform_.Layout().firewallProfileDir;
        Fd dir(rules.empty() ? -1 : ::open(rules.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (dir.ok() && IsPlainName(name) && StatEntry(dir.get(), name, &st) && !S_ISDIR(st.st_mode)) {
            (void)::unlinkat(dir.get(), name.c_str(), 0);  // its result does not matter
        }
    }
    return true;
}

bool Uninstaller::IsScheduled(const std::string& path) const {
    return std::find(scheduled_.begin(), scheduled_.end(), path) != scheduled_.end();
}

bool Uninstaller::ScheduleAtBoot(const std::string& path) {
    const std::string& folder = platform_.Layout().bootRemovalDir;
    if (folder.empty()) return false;
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) return false;
    const std::string name = "velmora-" + target_.productName.toStdString() + ".conf";
    bootLines_.push_back(BootRemovalLine(path));
    std::string text = "# Written by Velmora: what could not be removed at once goes at the next boot.\n";
    for (const auto& line : bootLines_) text += line;
    text += BootRemovalLine(folder + "/" + name);  // this entry is used once
    if (!WriteFileAtomically(dir.get(), name, text)) {
        bootLines_.pop_back();
        return false;
    }
    scheduled_.push_back(path);
    return true;
}

bool Uninstaller::DeleteOrSchedule(const FormedPath& path, bool userFolder) {
    Fd parent = OpenParent(path);
    if (!parent.ok()) return true;  // the folder is not there (or is a link): nothing to remove
    const std::string& leaf = path.names.back();
    struct stat st {};
    if (!StatEntry(parent.get(), leaf, &st) || S_ISDIR(st.st_mode)) return true;
    // A file with other names is only unlinked: its mode and flags belong to those too.
    if (S_ISREG(st.st_mode) && st.st_nlink == 1) ClearAttributes(parent.get(), leaf, st);
    if (::unlinkat(parent.get(), leaf.c_str(), 0) == 0) return true;
    if (!StatEntry(parent.get(), leaf, &st)) {
        rebootNeeded_ = true;
        return true;
    }
    // Only the system's own folders are scheduled: a boot-time removal runs as root and
    // must not act on a path in a folder that a user can change meanwhile.
    if (userFolder || !ScheduleAtBoot(path.Text())) return false;
    rebootNeeded_ = true;
    return true;
}

bool Uninstaller::RemoveOrScheduleDir(const FormedPath& path) {
    Fd parent = OpenParent(path);
    if (!parent.ok()) return true;
    const std::string& leaf = path.names.back();
    struct stat st {};
    if (!StatEntry(parent.get(), leaf, &st) || !S_ISDIR(st.st_mode)) return true;
    if (::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) == 0) return true;
    // A folder that still holds files of the user's stays: a boot-time removal takes
    // only an empty folder, and the files are not the installation's to remove.
    if (errno == ENOTEMPTY || errno == EEXIST) {
        // Only what waits for the boot itself: the folder can go then, after it.
        const std::vector<std::string> left = EntriesOf(parent.get(), leaf);
        const bool allScheduled = std::all_of(left.begin(), left.end(), [&](const std::string& name) {
            return IsScheduled(path.Text() + "/" + name);
        });
        if (!left.empty() && allScheduled) {
            if (!ScheduleAtBoot(path.Text())) return false;
            rebootNeeded_ = true;
        }
        return true;
    }
    if (!StatEntry(parent.get(), leaf, &st) || !S_ISDIR(st.st_mode) || ScheduleAtBoot(path.Text())) {
        rebootNeeded_ = true;
        return true;
    }
    return false;
}

void Uninstaller::RemoveCommandLinks() {
    const PlatformLayout& layout = platform_.Layout();
    if (layout.systemBinDir.empty() ||
        layout.programFilesDir.compare(0, layout.systemRoot.size(), layout.systemRoot) != 0) {
        return;
    }
    Fd bin(::open(layout.systemBinDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!bin.ok()) return;
    for (const auto& [name, below] : kCommandLinks) {
        FormedPath program{layout.programFilesDir, {}};
        for (const QString& part : QString::fromUtf8(below).split(QLatin1Char('/'))) {
            program.names.push_back(part.toStdString());
        }
        const std::string onSystem = program.Text().substr(layout.systemRoot.size());
        char text[4096];
        const ssize_t n = ::readlinkat(bin.get(), name, text, sizeof text);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text ||
            std::string(text, static_cast<std::size_t>(n)) != onSystem) {
            continue;
        }
        Fd programFolder = OpenParent(program);
        struct stat st {};
        if (programFolder.ok() && StatEntry(programFolder.get(), program.names.back(), &st)) continue;
        (void)::unlinkat(bin.get(), name, 0);  // a link that leads nowhere: no error either way
    }
}

void Uninstaller::RemoveEmptyFolders() {
    const PlatformLayout& layout = platform_.Layout();
    // <prefix>/bin, where the installation put kvo; another program's file there keeps it.
    const bool kvoListed =
        std::any_of(target_.recordedFiles.begin(), target_.recordedFiles.end(), [](const RecordedFile& file) {
            return file.path.names == std::vector<std::string>{"bin", "kvo"};
        });
    if (kvoListed) {
        Fd prefix(::open(layout.programFilesDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (prefix.ok()) (void)::unlinkat(prefix.get(), "bin", AT_REMOVEDIR);
    }
    // The installed-programs list, once it lists no program.
    if (!layout.uninstallRecordDir.empty()) (void)::rmdir(layout.uninstallRecordDir.c_str());
}

std::string Uninstaller::InstallingPackage() {
    const PlatformLayout& layout = platform_.Layout();
    if (layout.programFilesDir.empty() ||
        layout.programFilesDir.compare(0, layout.systemRoot.size(), layout.systemRoot) != 0) {
        return {};
    }
    const std::string name = target_.productName.toStdString();
    const std::string program = (FormedPath{layout.programFilesDir, {name, name}}).Text();
    return platform_.PackageOwning(program.substr(layout.systemRoot.size()));
}

std::vector<std::string> Uninstaller::LeftInProgramFolder(std::size_t most) {
    std::vector<std::string> names;
    const FormedPath& folder = target_.installDir;
    Fd parent = OpenParent(folder);
    if (!parent.ok()) return names;
    for (const std::string& name : EntriesOf(parent.get(), folder.names.back())) {
        if (IsScheduled(folder.Text() + "/" + name)) continue;
        if (names.size() == most) {
            names.push_back("...");
            break;
        }
        names.push_back(name);
    }
    return names;
}

int Uninstaller::Run(const QString& commandLine) {
    rebootNeeded_ = false;
    bootLines_.clear();
    scheduled_.clear();
    target_ = UninstallTarget();

    QString productName, firewallRuleName;
    // Only what the installation recorded is removed: a product without a record, or a
    // firewall rule other than the one it registered, could be anyone else's.
    if (!ParseArguments(commandLine, &productName, &firewallRuleName) ||
        !MatchesRecord(productName, firewallRuleName)) {
        return Fail("Erreur.\nArguments.", kExitError);
    }
    target_.productName = productName;
    target_.firewallRuleName = firewallRuleName;

    for (const QString& name : platform_.RunningNames()) {
        if (name.left(kWindowTitleMax).contains(productName, Qt::CaseSensitive)) {
            platform_.MessageBox(
                productName +
                    QString::fromUtf8(" est en cour d'exécution.\nFermez le programme et recommencez."),
                MessageIcon::Warning, MessageButtons::Ok);
            return kExitRunning;
        }
    }

    // A package is removed by the package manager, which keeps its own list of the
    // files; removing them here would leave that list wrong.
    if (const std::string package = InstallingPackage(); !package.empty()) {
        const QString name = QString::fromStdString(package);
        platform_.MessageBox(
            productName + QString::fromUtf8(" a été installé par le gestionnaire de paquets (paquet ") +
                name +
                QString::fromUtf8(").\nDésinstallez-le avec celui-ci, par exemple :\n"
                                  "sudo apt remove ") +
                name,
            MessageIcon::Information, MessageButtons::Ok);
        return kExitError;
    }

    if (platform_.MessageBox(QString::fromUtf8("Désinstaller  ") + productName + QStringLiteral(" ?"),
                             MessageIcon::Information, MessageButtons::OkCancel) != IDOK) {
        return kExitDone;
    }

    if (!BuildPaths(productName)) return Fail("Erreur.\nSystème.", kExitError);
    ReadRecordedFiles();

    if (!RemoveFirewallRule()) return Fail("Erreur.\nPare-Feu.", kExitError);

    // The installation's record goes last: it lists what is still to remove, so a run
    // that stops part-way can be started again and finishes the job.
    {
        UserFolders user(platform_);
        if (!user.ok() ||
            (RegistryKeyExists(target_.userKeyPath) && !DeleteRegistryKey(target_.userKeyPath))) {
            return Fail("Erreur.\nRegistre.", kExitError);
        }
    }

    {
        UserFolders user(platform_);
        if (!user.ok() || !DeleteOrSchedule(target_.startMenuShortcut, true) ||
            !DeleteOrSchedule(target_.desktopShortcut, true)) {
            return Fail("Erreur.\nRaccourcis.", kExitError);
        }
    }

    // Velmora itself and its folder go only after the record: until then the record
    // names a Velmora that can be started again to finish the job.
    if (!DeleteOrSchedule(target_.programExe, false) || !DeleteOrSchedule(target_.helpFile, false)) {
        return Fail("Erreur.\nFichiers.", kExitError);
    }
    std::vector<DesktopCache> stale;
    std::vector<std::string> kept;
    const auto removeRecorded = [&](bool afterRecord) {
        for (const RecordedFile& file : target_.recordedFiles) {
            if (file.afterRecord != afterRecord) continue;
            RecordedFileOutcome outcome = RecordedFileOutcome::Missing;
            if (!RemoveRecordedFile(file, outcome)) return false;
            if (outcome == RecordedFileOutcome::Removed && file.cache != DesktopCache::None) {
                stale.push_back(file.cache);
            }
            if (outcome == RecordedFileOutcome::Kept) kept.push_back(file.path.Text());
        }
        return true;
    };
    if (!removeRecorded(false)) return Fail("Erreur.\nFichiers.", kExitError);
    RemoveCommandLinks();
    // The desktop would otherwise go on offering the program for show files.
    for (const DesktopCache cache : stale) platform_.UpdateDesktopCache(cache);

    if (RegistryKeyExists(target_.uninstallKeyPath) && !DeleteRegistryKey(target_.uninstallKeyPath)) {
        return Fail("Erreur.\nRegistre.", kExitError);
    }
    if (!removeRecorded(true) || !DeleteOrSchedule(target_.uninstallerExe, false) ||
        !RemoveOrScheduleDir(target_.installDir)) {
        return Fail("Erreur.\nFichiers.", kExitError);
    }
    RemoveEmptyFolders();

    // Files of the user's in the program folder (a show saved there) keep it; they are
    // named, with the folder, for the user to move or remove.
    constexpr std::size_t kLeftNamesShown = 10;
    if (const std::vector<std::string> left = LeftInProgramFolder(kLeftNamesShown); !left.empty()) {
        QString text = QString::fromUtf8("Le dossier ") + QString::fromStdString(target_.installDir.Text()) +
                       QString::fromUtf8(
                           " reste : il contient des fichiers qui ne viennent pas de "
                           "l'installation.\nDéplacez-les ou supprimez-les, puis supprimez le "
                           "dossier :");
        for (const std::string& name : left) text += QStringLiteral("\n  ") + QString::fromStdString(name);
        platform_.MessageBox(text, MessageIcon::Warning, MessageButtons::Ok);
    }
    // So are the files of the installation that were changed since (or replaced by a
    // link): they stay for the administrator to look at.
    if (!kept.empty()) {
        QString text = QString::fromUtf8(
            "Ces fichiers de l'installation restent : ils ont été modifiés depuis.\n"
            "Supprimez-les vous-même s'ils ne servent plus :");
        for (const std::string& path : kept) text += QStringLiteral("\n  ") + QString::fromStdString(path);
        platform_.MessageBox(text, MessageIcon::Warning, MessageButtons::Ok);
    }

    if (rebootNeeded_) {
        const int answer = platform_.MessageBox(
            QString::fromUtf8(
                "Le système doit redémarrer pour terminer la désinstallation.\nRedémarrer maintenant ?"),
            MessageIcon::Information, MessageButtons::OkCancel);
        if (answer == IDOK && !RestartSystem()) return Fail("Erreur.\nRedémarrage.", kExitError);
    }

    platform_.MessageBox(QString::fromUtf8("Désinstallation terminée avec succès."), MessageIcon::Information,
                         MessageButtons::Ok);
    return kExitDone;
}

}  // namespace velmora
