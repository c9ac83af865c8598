// SPDX-License-Identifier: GPL-3.0-or-later
// Decrypt Window of a message that carries many tiny attachments: the time from RestoreContainer
// until the window has laid out and painted the attachment list, for a few counts up to the
// most one message unpacks. Headless; the working folder, the settings and the dialogs are
// the benchmark's own.
//
//   zelmarin_bench_unpack [largest count, default 10000] [runs, default 3]
#include "BenchFolders.h"
#include "app/Application.h"
#include "app/FormMain.h"
#include "components/Dialogs.h"
#include "crypto/container.h"
#include "PackContainer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zelmarin;

namespace {

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "%s\n", why);
    std::exit(1);
}

// A container of `count` attachments of a few bytes each, the shape of the message that froze
// the window: each is a file to create, a row, an icon.
std::vector<std::uint8_t> manyTinyFiles(std::size_t count)
{
    std::vector<ContainerFile> files;
    files.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        files.push_back({"note" + number + (i % 3 == 0 ? ".txt" : i % 3 == 1 ? ".pdf" : ".jpg"),
                         std::vector<std::uint8_t>(number.begin(), number.end())});
    }
    const std::string text = "many attachments";
    return PackContainer({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, files);
}

// Runs one step and lets the window lay out and paint what it changed before the clock stops:
// the user waits for both.
template <typename Step>
double secondsOf(TFormMain& window, Step step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    window.repaint();
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    const QDir rootDir = zelmarin::bench::prepareFolders(root);
    const int largest = argc > 1 ? std::atoi(argv[1]) : int(kMaxAttachments);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (largest <= 0)
        fail("the count must be a positive number");

    if (!root.isValid())
        fail("no temporary folder");
    // The working folder goes where it would for the user: into the runtime folder when there
    // is one, else the temporary folder above.
    zelmarin::Application app(argc, argv);
    zelmarin::bench::isolateSettings(rootDir);

    std::vector<int> counts;
    for (int count : {100, 1000, largest})
        if (count <= largest && (counts.empty() || counts.back() != count))
            counts.push_back(count);

    // Once with the working folder in the temporary folder (on disk here), once in a private
    // runtime folder in memory (/dev/shm standing in for XDG_RUNTIME_DIR), where it goes on
    // a Linux desktop.
    QTemporaryDir memoryRoot(QStringLiteral("/dev/shm/zelmarin-bench-XXXXXX"));
    std::printf("| working folder | attachments | unpack, best of %d (s) | per attachment (ms) | clear the list (s) |\n"
                "|---|---:|---:|---:|---:|\n",
                runs);
    for (const bool inMemory : {false, true}) {
        if (inMemory && !memoryRoot.isValid())
            break;
        if (inMemory)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(memoryRoot.path()));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        TFormMain window;
        window.show();
        QCoreApplication::processEvents();
        for (const int count : counts) {
            const std::vector<std::uint8_t> container = manyTinyFiles(std::size_t(count));
            double best = 1e300;
            double bestClear = 1e300;
            for (int run = 0; run < runs; ++run) {
                best = std::min(best, secondsOf(window, [&] { window.RestoreContainer(container); }));
                if (window.attachmentCount() != count)
                    fail("not every attachment was unpacked");
                bestClear = std::min(bestClear, secondsOf(window, [&] { window.Clear2Click(); }));
            }
            std::printf("| %s | %d | %.3f | %.3f | %.3f |\n", inMemory ? "runtime (tmpfs)" : "temporary (disk)", count,
                        best, best * 1000.0 / count, bestClear);
            std::fflush(stdout);
        }
    }
    return 0;
}
