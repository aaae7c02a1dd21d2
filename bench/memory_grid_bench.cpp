// Paint cost of the memory grid: a full repaint at 16 columns in a 1920 x 1000 editor, and a
// repaint after scrolling to places all over the image (it must not grow with the address).
#include "drawing/fonts.h"
#include "ui/memory/byte_edit_dialog.h"
#include "ui/memory/fill_move_dialog.h"
#include "ui/memory/memory_editor.h"
#include "ui/memory/grid_view.h"
#include "model/memory/byte_search.h"
#include "model/memory/edit_history.h"
#include "model/memory/memory_image.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

MemoryImage memory;
MemoryDocument document{memory};
std::unique_ptr<MemoryEditor> form;

MemoryEditor& Editor(int cols)
{
    if (!form) {
        std::mt19937 gen(11);
        for (auto& b : memory.bytes)
            b = uint8_t(gen()); // random bytes: many GBK pairs in the character column
        form = std::make_unique<MemoryEditor>(document);
        form->resize(1920, 1000);
        form->show();
        QCoreApplication::processEvents();
    }
    if (form->columns() != cols)
        form->action(cols == 4 ? MemoryEditor::Command::Columns4
                     : cols == 8 ? MemoryEditor::Command::Columns8
                                 : MemoryEditor::Command::Columns16)
            ->trigger();
    return *form;
}

// The grid's whole paint (every visible cell, lines and background) into an image the size of
// its view: what one full repaint costs the program. Putting the window's picture on the
// screen is the window system's part and is measured apart (BM_FullRepaintOnScreen).
void Repaint(MemoryEditor& f)
{
    static QImage image;
    QWidget* view = f.grid()->viewport();
    if (image.size() != view->size())
        image = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
    view->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
}

void BM_FullRepaint(benchmark::State& state)
{
    MemoryEditor& f = Editor(int(state.range(0)));
    f.grid()->setTopRow(0);
    for (auto _ : state)
        Repaint(f);
    state.counters["rows"] = f.grid()->visibleRowCount();
}
BENCHMARK(BM_FullRepaint)->Arg(16)->Arg(8)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_FullRepaintOnScreen(benchmark::State& state)
{
    MemoryEditor& f = Editor(16);
    f.grid()->setTopRow(0);
    for (auto _ : state)
        f.grid()->viewport()->repaint();
}
BENCHMARK(BM_FullRepaintOnScreen)->Unit(benchmark::kMicrosecond);

// A block selection over the whole view: every data cell red.
void BM_FullRepaintSelected(benchmark::State& state)
{
    MemoryEditor& f = Editor(16);
    f.selectBytes(0, MemorySize);
    f.grid()->setTopRow(0);
    for (auto _ : state)
        Repaint(f);
    f.selectBytes(0, 1);
}
BENCHMARK(BM_FullRepaintSelected)->Unit(benchmark::kMicrosecond);

// Scroll to a row (by percent of the image) and repaint: the same cost at 0000H and at 7FFFH.
void BM_ScrollAndRepaint(benchmark::State& state)
{
    MemoryEditor& f = Editor(int(state.range(1)));
    QScrollBar* bar = f.grid()->verticalScrollBar();
    const int target = int(int64_t(bar->maximum()) * state.range(0) / 100);
    for (auto _ : state) {
        bar->setValue(target == bar->value() ? (target > 0 ? target - 1 : 1) : target);
        Repaint(f);
    }
}
BENCHMARK(BM_ScrollAndRepaint)
    ->Args({0, 16})->Args({50, 16})->Args({100, 16})
    ->Args({0, 4})->Args({100, 4})
    ->Unit(benchmark::kMicrosecond);

// Paging through the whole image from 0000H to 7FFFH, one repaint per page.
void BM_PageThroughImage(benchmark::State& state)
{
    MemoryEditor& f = Editor(16);
    QScrollBar* bar = f.grid()->verticalScrollBar();
    int pages = 0;
    for (auto _ : state) {
        pages = 0;
        for (int top = 0; top <= bar->maximum(); top += bar->pageStep(), ++pages) {
            bar->setValue(top);
            Repaint(f);
        }
    }
    state.counters["pages"] = pages;
    state.counters["per_page_us"] =
        benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PageThroughImage)->Unit(benchmark::kMillisecond);

// The whole grid widget (cells, header, scroll bars) without marks: the floor under
// BM_FullRepaintMarked.
void BM_FullRepaintWholeGrid(benchmark::State& state)
{
    MemoryEditor& f = Editor(16);
    f.grid()->setTopRow(0);
    static QImage image;
    QWidget* view = f.grid();
    if (image.size() != view->size())
        image = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}
BENCHMARK(BM_FullRepaintWholeGrid)->Unit(benchmark::kMicrosecond);

// The editor as a user sees it at its busiest: a block selection over the whole view, the
// differences from the box marked (every third byte), bytes changed since the upload marked
// (every fifth), and the offset header: the whole grid, header included.
void BM_FullRepaintMarked(benchmark::State& state)
{
    MemoryEditor& f = Editor(16);
    const std::vector<uint8_t> saved(memory.bytes, memory.bytes + MemorySize);
    document.upload(document.bytes());
    for (int a = 0; a < MemorySize; a += 5)
        memory.bytes[a] ^= 0x0F;
    f.setCompareRequest([&f] {
        std::vector<uint8_t> box(memory.bytes, memory.bytes + MemorySize);
        for (size_t a = 0; a < box.size(); a += 3)
            box[a] ^= 0xF0;
        f.compareArrived(std::span<const uint8_t, MemorySize>(box.data(), MemorySize));
    });
    f.action(MemoryEditor::Command::Compare)->trigger();
    f.selectBytes(2 * 16 + 2, 40 * 16 + 8 - (2 * 16 + 2) + 1);
    f.grid()->setTopRow(0);
    static QImage image;
    QWidget* view = f.grid();
    if (image.size() != view->size())
        image = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    state.counters["rows"] = f.grid()->visibleRowCount();
    state.counters["differences"] = document.differenceCount();
    f.selectBytes(0, 1);
    std::copy(saved.begin(), saved.end(), memory.bytes);
    document.clearHistory();
    document.downloaded();
}
BENCHMARK(BM_FullRepaintMarked)->Unit(benchmark::kMicrosecond);

// Undo then redo of a fill of the whole image: in the history alone, and through the editor's
// menu items (the status line and the grid's update included).
void BM_UndoRedoWholeFill(benchmark::State& state)
{
    std::vector<uint8_t> image(MemorySize, 0x11);
    memedit::EditHistory h;
    const std::vector<uint8_t> fill(MemorySize, 0xFF);
    h.apply(image, memedit::ChangeKind::Fill, 0, fill);
    for (auto _ : state) {
        h.undo(image);
        h.redo(image);
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_UndoRedoWholeFill)->Unit(benchmark::kMicrosecond);

void BM_UndoRedoWholeFillInEditor(benchmark::State& state)
{
    MemoryEditor& f = Editor(16);
    const std::vector<uint8_t> fill(MemorySize, 0xFF);
    document.change(memedit::ChangeKind::Fill, 0, fill);
    for (auto _ : state) {
        f.action(MemoryEditor::Command::Undo)->trigger();
        f.action(MemoryEditor::Command::Redo)->trigger();
    }
    f.action(MemoryEditor::Command::Undo)->trigger();
    document.clearHistory();
}
BENCHMARK(BM_UndoRedoWholeFillInEditor)->Unit(benchmark::kMicrosecond);

// A find that must read the whole image: a pattern that is nowhere in it (random bytes), and
// one whose first bytes match often (a run of zeros in an image of mostly zeros).
void BM_FindWholeImage(benchmark::State& state)
{
    std::vector<uint8_t> image(MemorySize);
    std::mt19937 gen(5);
    for (auto& b : image)
        b = state.range(0) ? uint8_t(gen() % 8 == 0) : uint8_t(gen());
    std::vector<uint8_t> pattern{0x12, 0x34, 0x56, 0x78, 0x9A};
    if (state.range(0))
        pattern = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    if (memsearch::Find(image, pattern, 0, true).address >= 0)
        state.SkipWithError("the pattern is in the image");
    for (auto _ : state)
        benchmark::DoNotOptimize(memsearch::Find(image, pattern, 100, true));
}
BENCHMARK(BM_FindWholeImage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Split of the cost: the cells alone, drawn into an image, without the widget machinery.
void BM_CellsOnly(benchmark::State& state)
{
    MemoryEditor& f = Editor(16);
    f.grid()->setTopRow(0);
    QImage img(f.grid()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&img);
        p.setFont(f.gridFont());
        for (int r = 0; r < f.grid()->visibleRowCount(); ++r)
            for (int c = 0; c < f.grid()->colCount(); ++c)
                f.grid()->paintCell(p, c, r);
    }
}
BENCHMARK(BM_CellsOnly)->Unit(benchmark::kMicrosecond);

void BM_ColumnOnly(benchmark::State& state)
{
    MemoryEditor& f = Editor(16);
    f.grid()->setTopRow(0);
    QImage img(f.grid()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const int from = int(state.range(0)), to = int(state.range(1));
    for (auto _ : state) {
        QPainter p(&img);
        p.setFont(f.gridFont());
        for (int r = 0; r < f.grid()->visibleRowCount(); ++r)
            for (int c = from; c <= to; ++c)
                f.grid()->paintCell(p, c, r);
    }
}
BENCHMARK(BM_ColumnOnly)->Args({0, 0})->Args({1, 16})->Args({17, 17})->Unit(benchmark::kMicrosecond);

void BM_CellsOnlyNoText(benchmark::State& state)
{
    MemoryEditor& f = Editor(16);
    f.grid()->setTopRow(0);
    QImage img(f.grid()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&img);
        for (int r = 0; r < f.grid()->visibleRowCount(); ++r)
            for (int c = 0; c < f.grid()->colCount(); ++c)
                p.fillRect(f.grid()->cellRect(c, r), QColor(0xF0, 0xF0, 0xF0));
    }
}
BENCHMARK(BM_CellsOnlyNoText)->Unit(benchmark::kMicrosecond);

void BM_BackgroundFill(benchmark::State& state)
{
    MemoryEditor& f = Editor(16);
    f.grid()->setTopRow(0);
    QImage img(f.grid()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&img);
        p.fillRect(img.rect(), QColor(0xF0, 0xF0, 0xF0));
    }
}
BENCHMARK(BM_BackgroundFill)->Unit(benchmark::kMicrosecond);

// What rendering an empty widget of the grid's size costs: the floor under BM_FullRepaint.
void BM_RenderEmptyWidget(benchmark::State& state)
{
    MemoryEditor& f = Editor(16);
    QWidget w;
    w.setAttribute(Qt::WA_OpaquePaintEvent);
    w.resize(f.grid()->viewport()->size());
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        w.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
}
BENCHMARK(BM_RenderEmptyWidget)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    form.reset();
    return 0;
}
