// The protocol decoders in the waveform window: the dialog (choose, map, refuse), the decode on
// its own thread with stale results dropped, the rows and their tooltip, the keys, the export.
#include "ui/analyser/waveform_view.h"
#include "ui/analyser/decode_controller.h"
#include "ui/analyser/decoder_setup_dialog.h"
#include "ui/analyser/decoders_dialog.h"
#include "link/box_link.h"
#include "files/la_file.h"
#include "model/analyser/sample_store.h"
#include "support/scripted_prompts.h"
#include "support/wait_for.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// An I2C write of `bytes` to `address` on LA.0 (SCL) and LA.1 (SDA) from sample `at`, 10 samples
// per bit; returns the sample after it.
int I2cWrite(Capture& c, int at, uint8_t address, std::vector<uint8_t> bytes)
{
    uint8_t lines = 0x03;
    auto hold = [&](int n) {
        for (int i = 0; i < n && at < LAPageSize; ++i, ++at)
            c.samples[at] = uint8_t((c.samples[at] & ~0x03) | lines);
    };
    auto set = [&](int bit, bool high) { lines = high ? uint8_t(lines | 1 << bit) : uint8_t(lines & ~(1 << bit)); };
    hold(20);
    set(1, false);
    hold(5);
    set(0, false);
    bytes.insert(bytes.begin(), uint8_t(address << 1));
    for (uint8_t byte : bytes)
        for (int b = 8; b >= 0; --b) {
            set(1, b > 0 && (byte >> (b - 1) & 1));
            hold(5);
            set(0, true);
            hold(5);
            set(0, false);
        }
    set(1, false);
    hold(5);
    set(0, true);
    hold(5);
    set(1, true);
    hold(20);
    return at;
}

class DecodeViewTest : public ::testing::Test {
protected:
    std::unique_ptr<Capture> capture = std::make_unique<Capture>();
    BoxLink link;
    std::unique_ptr<WaveformView> view;
    ScriptedPrompts prompts;
    std::vector<int> ends; // where each I2C write ends

    void SetUp() override
    {
        InitLAGroups(*capture);
        std::fill(std::begin(capture->samples), std::end(capture->samples), 0x03);
        int at = 100;
        for (uint8_t b : {0x12, 0x34, 0x56})
            ends.push_back(at = I2cWrite(*capture, at, 0x50, {b}));
        view = std::make_unique<WaveformView>(link, *capture);
        view->resize(900, 700);
        view->show();
    }
    DecodeController& decoders() { return *view->decoders(); }
    bool decoded() { return waitFor([&] { return decoders().shown() == decoders().requested(); }, 15000); }

    static DecoderLayerSetup I2c() { return {"i2c", {{"scl", 0}, {"sda", 1}}, {}}; }
    const AnnotationRow* row(const std::string& title)
    {
        const DecodeResult* r = decoders().rows().result();
        if (r)
            for (const AnnotationRow& x : r->rows)
                if (x.title() == title)
                    return &x;
        return nullptr;
    }
};

// Works the setup dialog: chooses `id`, maps channels by their combo boxes' object names and
// types option texts; returns what OK did.
std::function<int(QDialog&)> SetUpDecoder(std::string id, std::vector<std::pair<QString, int>> channels,
                                          std::vector<std::pair<QString, QString>> options = {})
{
    return [=](QDialog& d) {
        auto& setup = static_cast<DecoderSetupDialog&>(d);
        EXPECT_TRUE(setup.chooseDecoder(id)) << id;
        for (const auto& [name, la] : channels) {
            auto* box = setup.findChild<QComboBox*>(name);
            EXPECT_NE(box, nullptr) << name.toStdString();
            if (box)
                box->setCurrentIndex(la + 1);
        }
        for (const auto& [name, text] : options) {
            if (auto* edit = setup.findChild<QLineEdit*>(name))
                edit->setText(text);
            else if (auto* box = setup.findChild<QComboBox*>(name))
                box->setCurrentText(text);
            else
                ADD_FAILURE() << name.toStdString();
        }
        setup.okButton()->click();
        return setup.result();
    };
}

TEST_F(DecodeViewTest, TheDialogAddsADecoderRefusingAFreeRequiredChannelAndAWrongOptionAndTheRowsAppear)
{
    EXPECT_FALSE(decoders().decoderThreadStarted()); // nothing of the library before first use
    prompts.modalAnswers.push_back([&](QDialog& d) {
        auto& list = static_cast<DecodersDialog&>(d);
        // I2C with SDA left free: refused with a message, the dialog stays.
        prompts.modalAnswers.push_back(SetUpDecoder("i2c", {{"channel_scl", 0}}));
        list.addClicked();
        EXPECT_TRUE(list.stacks().empty());
        // UART with a baud rate that is no number: refused too.
        prompts.modalAnswers.push_back(SetUpDecoder("uart", {{"channel_rx", 7}}, {{"option_baudrate", "fast"}}));
        list.addClicked();
        EXPECT_TRUE(list.stacks().empty());
        // Now right, and a 24xx EEPROM stacked on it.
        prompts.modalAnswers.push_back(SetUpDecoder("i2c", {{"channel_scl", 0}, {"channel_sda", 1}}));
        list.addClicked();
        prompts.modalAnswers.push_back(SetUpDecoder("eeprom24xx", {}));
        list.stackClicked();
        EXPECT_EQ(list.stackList()->count(), 2);
        return int(QDialog::Accepted);
    });
    decoders().decodeClicked();
    ASSERT_TRUE(waitFor([&] { return prompts.modalAnswers.empty() && prompts.modalTitles.size() >= 5; }, 15000));
    const QStringList messages = prompts.texts();
    ASSERT_EQ(messages.size(), 2) << messages.join("|").toStdString();
    EXPECT_TRUE(messages[0].contains("SDA")) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].contains("Baud rate")) << messages[1].toStdString();
    ASSERT_EQ(capture->decoders.size(), 1u);
    ASSERT_EQ(capture->decoders[0].layers.size(), 2u);
    EXPECT_EQ(capture->decoders[0].layers[0], I2c());

    ASSERT_TRUE(decoded());
    const AnnotationRow* data = row("I²C: Address/Data");
    ASSERT_NE(data, nullptr);
    int writes = 0;
    for (const Annotation& a : data->items)
        writes += a.texts.front().rfind("Data write: ", 0) == 0;
    EXPECT_EQ(writes, 3);
    // The stacked EEPROM has rows of its own under the I2C ones.
    const DecodeResult* r = decoders().rows().result();
    EXPECT_TRUE(std::any_of(r->rows.begin(), r->rows.end(), [](const AnnotationRow& x) {
        return x.decoder == "24xx EEPROM" && x.stack == 0 && x.error.empty();
    }));
}

TEST_F(DecodeViewTest, RowsArePaintedUnderTheTracesWithTooltipsAndTheKeysJumpBetweenAnnotations)
{
    capture->decoders = {DecoderStack{{I2c()}}};
    view->redrawPicture();
    ASSERT_TRUE(decoded());
    EXPECT_TRUE(decoders().exportAction()->isEnabled());
    // Zoom in at the first write: boxes with text under the traces.
    view->traceView().zoomAbout(12, 0);
    view->traceView().scrollTo(100);
    view->redrawPicture();
    const QImage img = view->grab().toImage();
    // The rows start below group 1 (a bus row here); find a pixel of the address's fill colour.
    const QRgb fill = QColor(QRgb(AnnotationColour(7))).rgb(); // class 7: address write
    QPoint found(-1, -1);
    const int below = capture->groups[1].rowTop + capture->groups[1].rowHeight;
    for (int y = below; y < img.height() - 60 && found.x() < 0; ++y)
        for (int x = view->nameWidth(); x < img.width() - 20; ++x)
            if (img.pixel(x, y) == fill) {
                found = QPoint(x, y);
                break;
            }
    ASSERT_GE(found.x(), 0) << "no address box under the traces";
    QHelpEvent help(QEvent::ToolTip, found, view->mapToGlobal(found));
    QApplication::sendEvent(view.get(), &help);
    EXPECT_TRUE(QToolTip::text().contains("Address write: 50")) << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().contains("I²C: Address/Data")) << QToolTip::text().toStdString();

    // Ctrl+Right walks M0 from annotation to annotation; Ctrl+Left walks back.
    view->traceView().setMarkerSample(MarkerM0, 0);
    QTest::keyClick(view.get(), Qt::Key_Right, Qt::ControlModifier);
    const int32_t first = view->traceView().marker(MarkerM0).pos;
    EXPECT_GT(first, 100);
    QTest::keyClick(view.get(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_GT(view->traceView().marker(MarkerM0).pos, first);
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(view->traceView().marker(MarkerM0).pos, first);
}

// The set-up dialog's filter: typed text narrows the list by id, name and description, "I2C"
// finds "I²C", and the first decoder shown is the one chosen.
TEST_F(DecodeViewTest, TheFilterNarrowsTheDecoderListAndI2cFindsI2c)
{
    const struct {
        const char* typed;
        const char* mustShow;
        const char* mustHide;
    } cases[] = {
        {"I2C", "i2c", "uart"},             // "I²C" by its plain spelling
        {"i²c", "i2c", "spi"},              // and as written
        {"uart", "uart", "i2c"},            // the id
        {"1-Wire", "onewire_link", "uart"}, // the name
        {"asynchronous", "uart", "spi"},    // the long name
    };
    bool ran = false;
    prompts.modalAnswers.push_back([&](QDialog& d) {
        auto& list = static_cast<DecodersDialog&>(d);
        prompts.modalAnswers.push_back([&](QDialog& dd) {
            auto& setup = static_cast<DecoderSetupDialog&>(dd);
            auto shown = [&] {
                QStringList ids;
                for (int i = 0; i < setup.decoderList()->count(); ++i)
                    if (!setup.decoderList()->item(i)->isHidden())
                        ids << setup.decoderList()->item(i)->data(Qt::UserRole).toString();
                return ids;
            };
            const qsizetype all = shown().size();
            EXPECT_GT(all, 10);
            for (const auto& c : cases) {
                SCOPED_TRACE(c.typed);
                setup.filterEdit()->setText(QString::fromUtf8(c.typed));
                const QStringList ids = shown();
                EXPECT_TRUE(ids.contains(QString::fromUtf8(c.mustShow))) << ids.join(',').toStdString();
                EXPECT_FALSE(ids.contains(QString::fromUtf8(c.mustHide))) << ids.join(',').toStdString();
                EXPECT_NE(setup.chosen(), nullptr);
                if (setup.chosen())
                    EXPECT_TRUE(ids.contains(QString::fromStdString(setup.chosen()->id))) << "the chosen one is shown";
            }
            setup.filterEdit()->clear();
            EXPECT_EQ(shown().size(), all);
            ran = true;
            return int(QDialog::Rejected);
        });
        list.addClicked();
        return int(QDialog::Rejected);
    });
    decoders().decodeClicked();
    ASSERT_TRUE(waitFor([&] { return ran; }, 15000));
}

// A row name too long for the name column is cut with "…" and told whole in a tool tip; one that
// fits is drawn whole.
TEST_F(DecodeViewTest, LongRowNamesAreCutAndToldWholeInATooltip)
{
    capture->decoders = {DecoderStack{{I2c(), {"eeprom24xx", {}, {}}}}};
    view->redrawPicture();
    ASSERT_TRUE(decoded());
    view->redrawPicture();
    const DecodeResult* r = decoders().rows().result();
    const std::vector<QString>& names = decoders().rows().shownNames();
    ASSERT_EQ(names.size(), r->rows.size());
    const QFontMetrics fm(view->font());
    bool cut = false;
    for (size_t i = 0; i < names.size(); ++i) {
        const QString whole = QString::fromStdString(r->rows[i].title());
        EXPECT_LE(fm.horizontalAdvance(names[i]), view->nameWidth()) << whole.toStdString();
        if (names[i] == whole)
            continue;
        cut = true;
        EXPECT_TRUE(names[i].endsWith(QStringLiteral("…"))) << names[i].toStdString();
        const int y = capture->groups[1].rowTop + capture->groups[1].rowHeight + 8 + view->rowsOffset() +
                      WaveformView::RulerHeight + int(i) * AnnotationRowsView::RowHeight + 10;
        const QPoint at(12, y);
        QHelpEvent help(QEvent::ToolTip, at, view->mapToGlobal(at));
        QApplication::sendEvent(view.get(), &help);
        EXPECT_EQ(QToolTip::text(), whole);
    }
    EXPECT_TRUE(cut) << "the 24xx EEPROM's rows are longer than the column";
}

TEST_F(DecodeViewTest, AResultForSamplesThatChangedMeanwhileIsNeverShown)
{
    capture->decoders = {DecoderStack{{I2c()}}};
    view->redrawPicture();
    ASSERT_TRUE(decoded()); // the library has started; the next decodes take milliseconds
    std::vector<uint64_t> shown;
    decoders().repaint = [&] {
        shown.push_back(decoders().shown());
        view->redrawPicture();
    };
    std::fill(capture->samples + ends[1], capture->samples + LAPageSize, 0x03);
    view->redrawPicture(); // decode 2 starts ...
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // ... and ends, its result posted
    std::fill(capture->samples + ends[0], capture->samples + LAPageSize, 0x03);
    view->redrawPicture(); // the samples changed again: decode 3
    ASSERT_EQ(decoders().requested(), 3u);
    ASSERT_TRUE(decoded());
    waitFor([] { return false; }, 200); // time for anything else to arrive
    EXPECT_EQ(shown, std::vector<uint64_t>{3});
    // Only the first write is left in the samples.
    const AnnotationRow* data = row("I²C: Address/Data");
    ASSERT_NE(data, nullptr);
    int writes = 0;
    for (const Annotation& a : data->items)
        writes += a.texts.front().rfind("Data write: ", 0) == 0;
    EXPECT_EQ(writes, 1);
}

// Every path that changes what is decoded drops the result of a decode still on its way: a
// file loaded, the decoders edited, the rate of an untimed capture changed (a new capture lands
// through the same repaint as a file, and its post may come before or after the result). A
// group copied into the backup changes nothing the decoders read (they read page 0), so its
// pending result is the right one and is shown.
TEST_F(DecodeViewTest, EveryPathThatChangesWhatIsDecodedDropsAPendingResult)
{
    capture->decoders = {DecoderStack{{I2c()}}};
    capture->settings[0].known = false;
    view->redrawPicture();
    ASSERT_TRUE(decoded());
    QTemporaryDir dir;
    auto* rates = view->findChild<QComboBox*>(QStringLiteral("sampleRateBox"));
    const struct {
        const char* path;
        bool drops;
        std::function<void()> run;
    } paths[] = {
        {"a file loaded", true,
         [&] {
             const QString path = dir.filePath(QStringLiteral("other.LA"));
             capture->samples[31001] ^= 0x01;
             ASSERT_TRUE(SaveLAFile(*capture, path));
             capture->samples[31001] ^= 0x01;
             prompts.fileAnswers = {path};
             view->findChild<QAction*>(QStringLiteral("loadFileAction"))->trigger();
             capture->settings[0].known = false;
         }},
        {"the decoders edited", true,
         [&] {
             capture->decoders = {DecoderStack{{I2c()}}, DecoderStack{{I2c()}}};
             view->redrawPicture();
         }},
        {"the rate changed", true, [&] { rates->setCurrentIndex((rates->currentIndex() + 1) % RateItemCount); }},
        {"a group copied", false, [&] { view->findChild<QAction*>(QStringLiteral("backupGroupAAction"))->trigger(); }},
    };
    int glitch = 32000;
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        ASSERT_TRUE(decoded());
        std::vector<uint64_t> shown;
        decoders().repaint = [&] {
            shown.push_back(decoders().shown());
            view->redrawPicture();
        };
        capture->samples[glitch++] ^= 0x02;
        view->redrawPicture(); // a decode starts ...
        const uint64_t pending = decoders().requested();
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // ... and ends, its result posted
        p.run();
        ASSERT_TRUE(decoded());
        waitFor([] { return false; }, 100); // time for anything else to arrive
        if (p.drops) {
            EXPECT_GT(decoders().requested(), pending);
            EXPECT_EQ(std::count(shown.begin(), shown.end(), pending), 0) << "the stale result was shown";
        } else {
            EXPECT_EQ(decoders().requested(), pending);
            EXPECT_EQ(decoders().shown(), pending);
        }
    }
}

TEST_F(DecodeViewTest, ADecoderErrorShowsInItsRowAndTheAnnotationsExportAsCsv)
{
    // UART on LA.1 at 1 MHz works; an unknown decoder id (say, from an older file) says so.
    capture->decoders = {DecoderStack{{I2c()}}, DecoderStack{{DecoderLayerSetup{"nosuchdecoder", {}, {}}}}};
    view->redrawPicture();
    ASSERT_TRUE(decoded());
    const DecodeResult* r = decoders().rows().result();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rows.back().error, "未安装解码器 nosuchdecoder");

    QTemporaryDir dir;
    const QString path = dir.filePath("ann.csv");
    prompts.fileAnswers = {path};
    decoders().exportClicked();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(csv.startsWith("start_s,end_s,stack,decoder,row,text\n")) << csv.left(80).toStdString();
    EXPECT_TRUE(csv.contains(",I²C,Address/Data,Address write: 50\n")) << csv.left(400).toStdString();
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(DecodeViewTest, ALoadedFileBringsItsDecodersAndAFileWithoutThemKeepsTheOnesInForce)
{
    QTemporaryDir dir;
    const QString with = dir.filePath("with.LA"), without = dir.filePath("without.LA");
    capture->decoders = {DecoderStack{{I2c()}}};
    ASSERT_TRUE(SaveLAFile(*capture, with));
    capture->decoders.clear();
    ASSERT_TRUE(SaveLAFile(*capture, without));
    view->redrawPicture();
    EXPECT_EQ(decoders().rows().result(), nullptr);

    prompts.fileAnswers = {with};
    view->findChild<QAction*>(QStringLiteral("loadFileAction"))->trigger();
    ASSERT_EQ(capture->decoders, (std::vector<DecoderStack>{DecoderStack{{I2c()}}}));
    ASSERT_TRUE(decoded());
    EXPECT_NE(row("I²C: Address/Data"), nullptr);

    prompts.fileAnswers = {without};
    view->findChild<QAction*>(QStringLiteral("loadFileAction"))->trigger();
    EXPECT_EQ(capture->decoders.size(), 1u);
    ASSERT_TRUE(decoded());
    EXPECT_NE(row("I²C: Address/Data"), nullptr);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST(DecodeViewWithoutDecoders, AMissingDecoderFolderDisablesTheMenuItemWithAHint)
{
    // No folder the library would look in holds decoders.
    struct Env {
        const char* name;
        std::string old;
        bool had;
    } env[] = {{"XDG_DATA_DIRS", {}, false}, {"XDG_DATA_HOME", {}, false}, {"SIGROKDECODE_DIR", {}, false}};
    for (Env& e : env)
        if (const char* v = getenv(e.name))
            e.old = v, e.had = true;
    setenv("XDG_DATA_DIRS", "/nonexistent-a", 1);
    setenv("XDG_DATA_HOME", "/nonexistent-b", 1);
    unsetenv("SIGROKDECODE_DIR");
    struct Restore {
        Env* env;
        ~Restore()
        {
            for (int i = 0; i < 3; ++i)
                env[i].had ? setenv(env[i].name, env[i].old.c_str(), 1) : unsetenv(env[i].name);
        }
    } restore{env};
    ScriptedPrompts prompts;
    auto capture = std::make_unique<Capture>();
    InitLAGroups(*capture);
    BoxLink link;
    WaveformView view(link, *capture);
    view.show();
    QMetaObject::invokeMethod(view.findChild<QMenu*>(QStringLiteral("traceMenu")), "aboutToShow");
    EXPECT_FALSE(view.decoders()->decodeAction()->isEnabled());
    EXPECT_TRUE(view.decoders()->decodeAction()->toolTip().contains("未找到协议解码器"))
        << view.decoders()->decodeAction()->toolTip().toStdString();
    EXPECT_EQ(view.decoders()->decodeAction()->text(), "协议解码...");
}

} // namespace
