// Velmora: removes an installed program. Started as "Velmora Product/Rule"; answers
// 0 done or declined, 1 an error was shown, 2 the program is running, -1 (255) when
// the toolkit cannot start.
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "uninstaller/linux_platform.h"
#include "uninstaller/uninstaller.h"

using namespace velmora;

namespace {

constexpr char kPkexec[] = "/usr/bin/pkexec";

// Runs this program again through pkexec with the same arguments, so that the whole
// pass has root rights from its start; returns only when that cannot be done.
void RaiseRights(int argc, char** argv) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = '\0';
    std::vector<char*> args;
    args.push_back(const_cast<char*>(kPkexec));
    args.push_back(self);
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(kPkexec, args.data());
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    TestScript script = LoadTestScript();

    if (::geteuid() != 0) {
        RaiseRights(argc, argv);
        std::fprintf(stderr, "Velmora: %s: %s\n", kPkexec, std::strerror(errno));
        return 127;
    }

    if (!GuiCanStart()) {
        std::fputs("Erreur Système.\n", stderr);
        return kExitSystem;
    }
    // The arguments are Velmora's own: the toolkit is given none of them to interpret.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    QApplication::setQuitOnLastWindowClosed(false);

    const InvokingUser user = FindInvokingUser();
    LinuxPlatform platform(DetectLayout(script.root, user), user, script);
    Uninstaller uninstaller(platform);
    return uninstaller.Run(JoinCommandLine(args));
}
