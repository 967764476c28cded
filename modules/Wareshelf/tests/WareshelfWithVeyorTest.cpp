// The application sync end to end with real processes: verdigo-agent with
// a sample phone and its applications on 127.0.0.1, Veyor started as the
// panel starts it, and the host's relay thread. An APK made here is
// imported, marked and synced onto the phone, the phone's applications are
// fetched into the library, one of them is imported again over its record,
// one is uninstalled; then the agent's image and the library are compared.
#include "agent/CompiledManifest.h"
#include "agent/MediaStore.h"
#include "agent/PhoneImage.h"
#include "compat/commonry/AppDB.h"
#include "compat/win/Modules.h"
#include "datamodel/SundrixGlobals.h"
#include "modules/Wareshelf/CWareshelfDoc.h"
#include "modules/Wareshelf/store/PackageFolders.h"
#include "modules/Wareshelf/view/CAppInfoWndView.h"
#include "modules/Wareshelf/view/CAppMgrViewBase.h"
#include "sdk/tests/support/engine/RelayedEngine.h"
#include "sdk/tests/support/gui/FakeMessageBox.h"
#include "sdk/tests/support/gui/GuiTest.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;
using namespace wareshelf;

namespace {

constexpr const char16_t* kMadePackage = u"org.example.fieldnotes";
constexpr const char16_t* kRemoved = u"com.verdant.notes";
constexpr const char16_t* kSameOnPhone = u"org.example.chess";

std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string utf8(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

// A package as the phone takes it: a compiled manifest that names it, and
// an icon.
void writePackage(const fs::path& path)
{
    const auto manifest = agent::writeCompiledManifest({"org.example.fieldnotes", "1.4", 14, "Field Notes"});
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(QColor(0x14, 0x87, 0x7C));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const std::vector<std::uint8_t> icon(png.begin(), png.end());
    const auto apk = agent::makeStoredZip({{"AndroidManifest.xml", manifest}, {"res/icon.png", icon}});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(apk.data()), static_cast<std::streamsize>(apk.size()));
}

// Runs the view's sync; the finished run is grabbed and closed with OK.
int runSync(CAppMgrViewBase& view, const std::string& grabName)
{
    bool finished = false;
    auto watch = verdigo::test::whenModalShows([&](QWidget* dialog) {
        // Each install and uninstall is checked after a rest of 2 s.
        finished = verdigo::test::pumpUntil(
            [dialog] { return verdigo::test::control(dialog, IDOK)->isVisible(); }, std::chrono::seconds(120));
        verdigo::test::grab(dialog, grabName);
        if (finished)
            verdigo::test::click(verdigo::test::control(dialog, IDOK));
        else
            verdigo::test::click(verdigo::test::control(dialog, IDCANCEL));
    });
    const int code = view.RunSync();
    EXPECT_TRUE(finished) << grabName << ": the run did not finish";
    return code;
}

TEST(WareshelfWithVeyor, SyncInstallsFetchesAndUninstallsOnTheAgentsPhone)
{
    const fs::path root = fs::path(std::getenv("VERDIGO_ROOT"));
    const fs::path image = root / "agent-image";
    g_hSkinInstance = LoadLibraryW(u"Lacquer");
    ASSERT_NE(g_hSkinInstance, nullptr) << moduleLoadError();
    fs::remove_all(CWareshelfDoc::ModuleFolder());
    ASSERT_TRUE(GetAppDB()->Init((root / "appdb-e2e").u16string().c_str()));
    const fs::path made = root / "made" / "Field Notes.apk";
    fs::create_directories(made.parent_path());
    writePackage(made);

    std::map<std::u16string, std::u16string> library; // package: its file
    {
        verdigo::harness::RelayedEngine session(image, 5);
        ASSERT_TRUE(session.start());
        CWareshelfDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_hintWhenEmpty = false;
        auto view = std::make_unique<CAppMgrViewBase>();
        doc.AddView(view.get());
        view->resize(900, 600);
        view->show();
        view->OnInitialUpdate();
        view->SwitchMode(kModeAll);

        {
            // Imported and marked for installing.
            verdigo::test::FakeMessageBox boxes({IDYES});
            ASSERT_EQ(view->ImportApkFiles({made.u16string()}), std::vector<std::u16string>{kMadePackage});
        }
        const int madeRow = view->FindAppItem(kMadePackage);
        ASSERT_GE(madeRow, 0);
        EXPECT_EQ(view->itemAt(madeRow)->mark, kStateToInstall);

        // The first sync: the phone's applications come into the library,
        // the marked one goes onto the phone.
        {
            verdigo::test::FakeMessageBox boxes;
            EXPECT_EQ(runSync(*view, "wareshelf-agent-first-sync"), IDOK);
        }
        view->SwitchMode(kModeInstalled);
        EXPECT_EQ(view->list().GetItemCount(), 5) << "four sample applications and the one installed";

        // The phone's package fetched into the library, imported again over
        // its own record: the reader finds no icon where a phone's package
        // keeps it, and the row keeps the phone's icon. Marked for installing
        // while the same version is on the phone, the next run settles it as
        // installed without sending it.
        view->SwitchMode(kModeAll);
        int chessRow = view->FindAppItem(kSameOnPhone);
        ASSERT_GE(chessRow, 0);
        const std::vector<unsigned char> phoneIcon = view->itemAt(chessRow)->icon;
        ASSERT_FALSE(phoneIcon.empty());
        const auto fetched = FindStoredFile(view->itemAt(chessRow)->apkPath);
        ASSERT_TRUE(fetched);
        const fs::path again = root / "made" / "Chess Club.apk";
        fs::copy_file(*fetched, again, fs::copy_options::overwrite_existing);
        {
            verdigo::test::FakeMessageBox boxes({IDYES, IDYES});
            ASSERT_EQ(view->ImportApkFiles({again.u16string()}), std::vector<std::u16string>{kSameOnPhone});
            EXPECT_EQ(boxes.shown.size(), 2u) << "replace, then install";
        }
        chessRow = view->FindAppItem(kSameOnPhone);
        ASSERT_GE(chessRow, 0);
        EXPECT_TRUE(view->itemAt(chessRow)->icon == phoneIcon) << "the imported copy lost the phone's icon";
        EXPECT_EQ(view->itemAt(chessRow)->mark, kStateToInstall);
        // Marked for removal where the whole library shows.
        view->SwitchMode(kModeAll);
        const int removedRow = view->FindAppItem(kRemoved);
        ASSERT_GE(removedRow, 0);
        view->list().SetItemState(removedRow, LVIS_SELECTED, LVIS_SELECTED);
        view->MarkSelection(false);
        ASSERT_EQ(view->itemAt(removedRow)->mark, kStateToUninstall);
        EXPECT_TRUE(view->detailPane()->stateText().starts_with(u"This application will be removed"));
        {
            verdigo::test::FakeMessageBox boxes;
            EXPECT_EQ(runSync(*view, "wareshelf-agent-uninstall"), IDOK);
        }
        EXPECT_TRUE(view->detailPane()->stateText().starts_with(u"Application not installed"))
            << "the chosen row's details follow the run: "
            << QString::fromStdU16String(view->detailPane()->stateText()).toStdString();
        view->SwitchMode(kModeInstalled);
        EXPECT_EQ(view->list().GetItemCount(), 4);
        EXPECT_LT(view->FindAppItem(kRemoved), 0);
        view->SwitchMode(kModeAll);
        chessRow = view->FindAppItem(kSameOnPhone);
        ASSERT_GE(chessRow, 0);
        EXPECT_EQ(view->itemAt(chessRow)->installed, 1);
        EXPECT_EQ(view->itemAt(chessRow)->mark, -1);
        EXPECT_TRUE(view->itemAt(chessRow)->icon == phoneIcon);
        QApplication::processEvents();
        verdigo::test::grab(view.get(), "wareshelf-agent-library");
        for (int row = 0; row < view->list().GetItemCount(); ++row)
            library[view->itemAt(row)->package] = view->itemAt(row)->apkPath;
        view.reset();
        session.stop();
    }
    GetAppDB()->Cleanup();

    std::string error;
    auto phone = agent::PhoneImage::open(image, error);
    ASSERT_TRUE(phone) << error;
    agent::MediaStore store(*phone);
    ASSERT_TRUE(store.ok());
    const auto installed = store.appByPackage(utf8(kMadePackage));
    ASSERT_TRUE(installed) << "the marked package is not on the phone";
    EXPECT_EQ(installed->versionName, "1.4");
    EXPECT_EQ(bytesOf(phone->appsFolder() / (utf8(kMadePackage) + ".apk")), bytesOf(made));
    EXPECT_FALSE(store.appByPackage(utf8(kRemoved))) << "the uninstalled package is still on the phone";
    EXPECT_FALSE(fs::exists(phone->storageFolder() / "Chess Club.apk")) << "the installed version was sent again";

    // The library holds every application the phone had, byte for byte, and
    // keeps the one removed from the phone.
    ASSERT_EQ(library.size(), 5u);
    EXPECT_TRUE(library.contains(kRemoved));
    for (const auto& app : store.apps()) {
        const std::u16string package = QString::fromStdString(app.packageName).toStdU16String();
        ASSERT_TRUE(library.contains(package)) << app.packageName;
        const auto file = FindStoredFile(library[package]);
        ASSERT_TRUE(file) << app.packageName;
        EXPECT_EQ(bytesOf(*file), bytesOf(phone->appsFolder() / (app.packageName + ".apk"))) << app.packageName;
    }
}

} // namespace
