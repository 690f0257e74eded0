// The file dialog's listing: names and kinds only. Nothing in the folder shown is opened, so a
// special file whose read blocks (as /proc/kmsg does) cannot hang the dialog.
#include <QDeadlineTimer>
#include <QFileSystemModel>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/framework/filedialogwidget.h"
#include "tests/support/testing.h"

namespace {

// Names of the folder's entries that were opened since the watch began.
std::set<std::string> OpenedFiles(int fd)
{
    std::set<std::string> names;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n;) {
            const auto* pEvent = reinterpret_cast<const inotify_event*>(buffer.data() + i);
            // Reading the folder itself opens it; that is the listing.
            if (pEvent->len > 0 && !(pEvent->mask & IN_ISDIR))
                names.insert(pEvent->name);
            i += ssize_t(sizeof(inotify_event) + pEvent->len);
        }
    }
    return names;
}

TEST(FileDialogListing, ShowsTypesWithoutOpeningTheFiles)
{
    framework::test::InitApplication();
    std::string strDir = (std::filesystem::temp_directory_path() / "mendo-dialog-XXXXXX").string();
    ASSERT_NE(::mkdtemp(strDir.data()), nullptr);
    // A picture by its contents, under a name that says nothing of them.
    const std::array<const char*, 3> names{"picture", "clip.avi", "notes.txt"};
    {
        std::ofstream(strDir + "/picture", std::ios::binary) << "\x89PNG\r\n\x1a\n" << std::string(64, '\0');
        std::ofstream(strDir + "/clip.avi", std::ios::binary) << "RIFF" << std::string(4, '\0') << "AVI ";
        std::ofstream(strDir + "/notes.txt") << "text\n";
    }
    const int fd = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_GE(::inotify_add_watch(fd, strDir.c_str(), IN_OPEN | IN_ACCESS), 0);

    {
        framework::FileDialogWidget dlg(nullptr, "Open", true);
        dlg.setNameFilter("All files (*)");
        dlg.setDirectory(QString::fromStdString(strDir));
        dlg.show();
        auto* pModel = dlg.findChild<QFileSystemModel*>();
        ASSERT_NE(pModel, nullptr);
        // Until every entry shows its type (a bound only against a listing that never comes).
        const QDeadlineTimer deadline(std::chrono::seconds(30));
        auto fnTyped = [&] {
            for (const char* pszName : names) {
                if (pModel->type(pModel->index(QString::fromStdString(strDir + "/" + pszName))).isEmpty())
                    return false;
            }
            return true;
        };
        while (!fnTyped() && !deadline.hasExpired())
            framework::test::ProcessWindowSystemEvents();
        ASSERT_TRUE(fnTyped());
        for (const char* pszName : names) {
            const QModelIndex index = pModel->index(QString::fromStdString(strDir + "/" + pszName));
            EXPECT_FALSE(pModel->data(index, Qt::DecorationRole).isNull()) << pszName << ": an icon";
        }
        EXPECT_NE(pModel->type(pModel->index(QString::fromStdString(strDir + "/picture"))).toStdString(), "PNG image")
            << "the type comes from the name, not the contents";
        EXPECT_EQ(OpenedFiles(fd), std::set<std::string>{});
    }
    ::close(fd);
    std::filesystem::remove_all(strDir);
}

} // namespace
