/*
 * Shows the memory image of a MemoryDocument as a hex grid, with an address column on the left and
 * a character column on the right, and turns typing, mouse drags, menu commands and dialogs into
 * changes on that document. Each edit goes through document_.change with a change kind, often as
 * the written span of a scratch copy of the image. The document's listener calls documentChanged,
 * which refreshes the actions, the grid and the status line. The grid widget holds no bytes; it
 * calls back through the Handlers set in the constructor to paint cells and to report clicks, keys
 * and mouse moves. Cursor, selection anchor and end, column count and the two-digit entry state
 * are kept here as row and column pairs and are remapped when the column count changes.
 */
#include "ui/memory/memory_editor.h"

#include "drawing/fonts.h"
#include "widgets/prompts.h"
#include "files/save_file.h"
#include "ui/memory/byte_edit_dialog.h"
#include "ui/memory/fill_move_dialog.h"
#include "ui/memory/find_dialog.h"
#include "model/memory/block_ops.h"
#include "model/memory/byte_search.h"
#include "files/gbk.h"
#include "files/data_file.h"
#include "ui/memory/grid_view.h"
#include "model/memory/memory_image.h"
#include "files/rom_formats.h"

#include <QActionGroup>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>


namespace {

// Fill colours for the grid: clBtnFace is the plain cell and margin background, clWindow the
// current cell, red marks selected bytes and blue the address column.
const QColor clBtnFace(0xF0, 0xF0, 0xF0);
const QColor clWindow(0xFF, 0xFF, 0xFF);
const QColor clBlack(0, 0, 0);
const QColor clRed(0xFF, 0, 0);
const QColor clBlue(0, 0, 0xFF);
// A byte that differs from the box, and one changed here since the last upload or download.
const QColor DiffersColor(0xFF, 0xC8, 0x60);
const QColor ChangedColor(0xB8, 0xDC, 0xFF);
const QColor HeaderInk(0x40, 0x40, 0x90);

// Pixel size of the grid font; points_ and charWidth_ are derived from it in the constructor.
constexpr int GridFontPixels = 14;

// Upper-case hex with a trailing H, zero-padded to digits places: HexText(0x1a, 2) gives "1AH",
// HexText(0x100, 4) gives "0100H".
QString HexText(int value, int digits)
{
    return QStringLiteral("%1H").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// A single address for lengths of 0 or 1, else the first and last address: HexRange(0x100, 3)
// gives "0100H..0102H".
QString HexRange(int address, int length)
{
    return length <= 1 ? HexText(address, 4) : HexText(address, 4) + ".." + HexText(address + length - 1, 4);
}

// True only when the left button alone is held and none of Shift, Ctrl or Alt is down, so drags
// with other buttons or modifiers leave the selection as it is.
bool LeftAlone(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    return buttons == Qt::LeftButton && (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

} // namespace

// Builds the dialogs, the layout, the context menu with its shortcuts and the grid callbacks, then
// subscribes to the document. The actions must exist before resetEditor runs, because it checks
// the 16-column action through actions_.
MemoryEditor::MemoryEditor(MemoryDocument& document, QWidget* parent) : QWidget(parent), document_(document)
{
    setWindowTitle(QStringLiteral("存储器"));
    // Parented to the top-level window, so an open dialog never keeps the program alive.
    byteEdit_ = std::make_unique<ByteEditDialog>(window());
    fillMove_ = std::make_unique<FillMoveDialog>(window());
    find_ = std::make_unique<FindDialog>(window());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    grid_ = new GridView(this);
    grid_->setObjectName(QStringLiteral("grid"));
    statusLine_ = new QStatusBar(this);
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    statusLine_->setSizeGripEnabled(false);
    layout->addWidget(grid_, 1);
    layout->addWidget(statusLine_);

    QPalette pal = grid_->palette();
    pal.setColor(QPalette::Window, clBtnFace);
    grid_->viewport()->setPalette(pal);
    grid_->viewport()->setAutoFillBackground(false);
    grid_->setFont(gridFont());
    // S: the font's size in points at 96 dots per inch, rounded (14 px -> 11).
    points_ = (GridFontPixels * 3 + 3) / 4;
    // Width of one digit in the grid font, used to widen the outer columns and to find the byte
    // under the pointer in the character column.
    charWidth_ = QFontMetrics(gridFont()).horizontalAdvance(QLatin1Char('0'));
    glyphs_.setFont(gridFont());
    grid_->setHeaderHeight(grid_->defaultRowHeight() + 1);

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("menu"));
    // Creates an action under menu and stores it in actions_ at the command's index, so
    // action(command) finds it later. When keys are given, the action is also added to the editor
    // itself, so its shortcut fires without the menu being open.
    auto add = [this](QMenu* menu, Command command, const QString& text, std::function<void()> run,
                      QList<QKeySequence> keys = {}) {
        QAction* a = menu->addAction(text, this, std::move(run));
        if (!keys.isEmpty()) {
            // Shortcuts work wherever the focus is inside the editor, and the menu shows them.
            a->setShortcuts(keys);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        actions_[size_t(command)] = a;
    };
    add(menu_, Command::Change, QStringLiteral("修改"), [this] { editByteClicked(); });
    add(menu_, Command::GoToAddress, QStringLiteral("转到地址"), [this] { goToAddressClicked(); },
        {QKeySequence(Qt::CTRL | Qt::Key_G)});
    menu_->addSeparator();
    add(menu_, Command::Undo, QStringLiteral("撤销"), [this] { undoClicked(); }, {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    add(menu_, Command::Redo, QStringLiteral("重做"), [this] { redoClicked(); },
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    menu_->addSeparator();
    add(menu_, Command::Copy, QStringLiteral("复制"), [this] { copyClicked(); }, {QKeySequence(Qt::CTRL | Qt::Key_C)});
    add(menu_, Command::Paste, QStringLiteral("粘贴"), [this] { pasteClicked(); }, {QKeySequence(Qt::CTRL | Qt::Key_V)});
    menu_->addSeparator();
    add(menu_, Command::Find, QStringLiteral("查找..."), [this] { findClicked(); }, {QKeySequence(Qt::CTRL | Qt::Key_F)});
    add(menu_, Command::FindNext, QStringLiteral("查找下一个"), [this] { findAgain(true); }, {QKeySequence(Qt::Key_F3)});
    add(menu_, Command::FindPrevious, QStringLiteral("查找上一个"), [this] { findAgain(false); },
        {QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    menu_->addSeparator();
    QMenu* blockMenu = menu_->addMenu(QStringLiteral("块操作"));
    add(blockMenu, Command::Fill, QStringLiteral("填充"), [this] { fillBlockClicked(); });
    add(blockMenu, Command::Move, QStringLiteral("移动"), [this] { moveBlockClicked(); });
    add(blockMenu, Command::ReadFile, QStringLiteral("读文件"), [this] { readDataFileClicked(); });
    add(blockMenu, Command::WriteFile, QStringLiteral("写文件"), [this] { writeDataFileClicked(); });
    add(menu_, Command::Export, QStringLiteral("导出..."), [this] { exportRomClicked(); });
    add(menu_, Command::Import, QStringLiteral("导入..."), [this] { importRomClicked(); });
    menu_->addSeparator();
    add(menu_, Command::Compare, QStringLiteral("与实验仪比较"), [this] { compareClicked(); });
    add(menu_, Command::NextDifference, QStringLiteral("下一处差异"), [this] { stepDifference(true); },
        {QKeySequence(Qt::Key_F4)});
    add(menu_, Command::PreviousDifference, QStringLiteral("上一处差异"), [this] { stepDifference(false); },
        {QKeySequence(Qt::SHIFT | Qt::Key_F4)});
    menu_->addSeparator();
    QMenu* columnsMenu = menu_->addMenu(QStringLiteral("列数"));
    // The group makes the three column-count actions exclusive, so checking one clears the others.
    auto* group = new QActionGroup(this);
    for (const auto& [command, cols] : {std::pair{Command::Columns4, 4}, {Command::Columns8, 8}, {Command::Columns16, 16}}) {
        add(columnsMenu, command, QString::number(cols), [this, cols] { columnsChosen(cols); });
        action(command)->setCheckable(true);
        group->addAction(action(command));
    }
    // Before each popup, the column checks are brought in line with cols_.
    connect(menu_, &QMenu::aboutToShow, this, [this] { prepareGridMenu(); });
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { menu_->popup(grid_->mapToGlobal(at)); });

    // Cell painting, header painting, cell moves, typed keys and mouse events come back through
    // these callbacks. A double click opens the byte dialog, the same as the Change command.
    GridView::Handlers h;
    h.drawCell = [this](QPainter& p, int c, int r, const QRect& rect) { drawGridCell(p, c, r, rect); };
    h.drawHeader = [this](QPainter& p, int c, const QRect& rect) { drawHeaderCell(p, c, rect); };
    h.selectCell = [this](int c, int r) { return gridCellSelected(c, r); };
    h.click = [this] { gridClicked(); };
    h.doubleClick = [this] { editByteClicked(); };
    h.keyTyped = [this](QChar k) { gridKeyTyped(k); };
    h.mouseDown = [this](QMouseEvent* e) { gridMousePressed(e); };
    h.mouseMove = [this](QMouseEvent* e) { gridMouseMoved(e); };
    h.mouseUp = [this](QMouseEvent* e) { gridMouseReleased(e); };
    grid_->setHandlers(std::move(h));

    // One image-sized buffer, reused by scratch() for block operations, file reads and imports.
    scratch_.resize(MemorySize);
    // The returned handle is kept for the destructor, which removes this listener so the document
    // does not call back into a destroyed editor.
    listener_ = document_.addListener([this](const MemoryChange& change) { documentChanged(change); });
    resetEditor();
    updateActions();
}

MemoryEditor::~MemoryEditor() { document_.removeListener(listener_); }

QFont MemoryEditor::gridFont() const { return MonoCjkFont(GridFontPixels); }

QString MemoryEditor::statusText() const { return statusLine_->currentMessage(); }

// Returns to 16 columns with the cursor on the first data column of row 0 and no entry in
// progress. initGrid must run before moveCurrent so the grid already has its columns and rows.
void MemoryEditor::resetEditor()
{
    cols_ = 16;
    action(Command::Columns16)->setChecked(true);
    curRow_ = 0;
    curCol_ = 1;
    editing_ = false;
    initGrid();
    grid_->moveCurrent(1, 0);
    statusLine_->clearMessage();
}

// ---- the document --------------------------------------------------------------------------------

void MemoryEditor::setByte(int address, uint8_t value)
{
    // A typed byte becomes a one-byte change of kind Typed at address.
    const uint8_t bytes[1] = {value};
    document_.change(memedit::ChangeKind::Typed, address, bytes);
}

// Copies the whole current image into scratch_ and returns it, so an operation can work on the
// copy and hand the document only the span it wrote. Each call overwrites what the previous one
// left there.
uint8_t* MemoryEditor::scratch()
{
    std::memcpy(scratch_.data(), document_.image().bytes, MemorySize);
    return scratch_.data();
}

// Listener for document changes: refreshes the undo, redo and difference actions and the grid, and
// rewrites the status line only for edits, undos and redos.
void MemoryEditor::documentChanged(const MemoryChange& change)
{
    using Kind = MemoryChange::Kind;
    // A new image from the box: the block selection collapses to its anchor, as after a block
    // operation.
    if (change.kind == Kind::Edited && change.step.kind == memedit::ChangeKind::Upload)
        drawAsByte();
    updateActions();
    repaintGrid();
    if (change.kind == Kind::Edited || change.kind == Kind::Undone || change.kind == Kind::Redone)
        showStatus();
}

// Difference stepping is enabled only while the document holds a comparison with the box.
void MemoryEditor::updateActions()
{
    action(Command::Undo)->setEnabled(document_.canUndo());
    action(Command::Redo)->setEnabled(document_.canRedo());
    action(Command::NextDifference)->setEnabled(document_.compared());
    action(Command::PreviousDifference)->setEnabled(document_.compared());
}

int MemoryEditor::currentAddress() const
{
    // The address under the cursor, clamped into the image by memops::ClampAddress.
    return memops::ClampAddress(cellAddress(curRow_, curCol_), MemorySize);
}

memgrid::Range MemoryEditor::selection() const
{
    // Anchor and end are kept as cells; memgrid::SelectionRange turns them into an address range
    // lo..hi for the current row width.
    return memgrid::SelectionRange({anchorRow_, anchorCol_}, {endRow_, endCol_}, cols_);
}

void MemoryEditor::moveTo(int address)
{
    const memgrid::Cell cell = memgrid::CellOf(address, cols_);
    grid_->moveCurrent(cell.col, cell.row);
}

// ---- operations for the other views ----------------------------------------------------------

void MemoryEditor::drawAsByte()
{
    // Drops any entry in progress and collapses the selection to its anchor, then sets C + 2
    // columns: the address column 0, the C data columns and the character column C + 1.
    editing_ = false;
    endCol_ = anchorCol_;
    endRow_ = anchorRow_;
    const int C = cols_;
    const int S = points_;
    grid_->setColCount(C + 2);
    grid_->setDefaultColWidth(2 * S);
    // The designed widths, widened where this font's digits would not fit them.
    grid_->setColWidth(0, std::max(5 * S, 5 * charWidth_ + 4));
    // With 16 columns, S = 11 and a digit 8 px wide, the character column gets max(15 * 11, 17 * 8
    // + 4) = max(165, 140) = 165 px, and the address column gets max(55, 44) = 55 px.
    grid_->setColWidth(C + 1, std::max((C - 1) * S, (C + 1) * charWidth_ + 4));
    grid_->viewport()->update();
    // whatever changed the image, the status line describes the byte as it is now
    if (!statusLine_->currentMessage().isEmpty())
        showStatus();
}

void MemoryEditor::initGrid()
{
    // Column layout first, then MemorySize / cols_ rows, one row per cols_ bytes.
    drawAsByte();
    grid_->setRowCount(MemorySize / cols_);
}

void MemoryEditor::repaintGrid() { grid_->viewport()->update(); }

// ---- drawing -------------------------------------------------------------------------------------

QString MemoryEditor::cellText(int c, int r) const
{
    // Text for any cell: the row's base address in column 0, the row's bytes as characters in
    // column C + 1, the typed digits in the cell being entered, else the byte as two hex digits.
    // Data column c of row r shows address r * C + c - 1, so with C = 16, row 2, column 1 is
    // address 0x20.
    const int C = cols_;
    const int base = r * C;
    if (c == 0)
        return QString::fromLatin1(memgrid::AddressText(base));
    if (c == C + 1) {
        const std::u16string text = memgrid::CharText(document_.image().bytes, MemorySize, base, C);
        return QString::fromUtf16(text.data(), qsizetype(text.size()));
    }
    if (c < 0 || c > C + 1)
        return {};
    if (editing_ && c == editCol_ && r == editRow_)
        return editText_.left(2);
    return QString::fromLatin1(memgrid::HexPair(byteAt(base + c - 1)));
}

// Paints one cell for the grid. Data cells other than the entry cell are drawn as a cached
// picture, and only the current row's black line two pixels above the top and white line at the
// bottom are added here. Other cells get the plain face, or on the current row a face strip and a
// white fill if the cell is in the current column.
void MemoryEditor::drawGridCell(QPainter& p, int c, int r, const QRect& rect)
{
    const int C = cols_;
    const int left = rect.left(), top = rect.top();
    const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    const bool currentCell = c >= 1 && c == curCol_;
    const bool plainData = c >= 1 && c <= C && !(editing_ && c == editCol_ && r == editRow_);
    if (plainData) {
        // the cell's picture fills it whole; only the current row's edges are drawn here
        if (r == curRow_) {
            p.setPen(clBlack);
            p.drawLine(right, top - 2, left - 1, top - 2);
            p.setPen(clWindow);
            p.drawLine(right, bottom, left - 1, bottom);
        }
    } else if (r == curRow_) {
        p.setPen(clBlack);
        p.drawLine(right, top - 2, left - 1, top - 2);
        p.setPen(clWindow);
        p.drawLine(right, bottom, left - 1, bottom);
        p.fillRect(QRect(left, top, right - left, 1), clBtnFace);
        p.fillRect(QRect(left, top + 1, right - left, bottom - top - 1), currentCell ? clWindow : clBtnFace);
    } else {
        p.fillRect(rect, clBtnFace);
    }

    const int base = r * C;
    const int x = left + 2, y = top + 1;
    // Address and character columns are drawn as text, blue for addresses, with no selection
    // check.
    if (c == 0 || c == C + 1) {
        glyphs_.draw(p, x, y, cellText(c, r), c == 0 ? clBlue : clBlack);
        return;
    }
    if (c > C)
        return;
    const int address = base + c - 1;
    // Selected bytes are drawn in red, both in the entry cell and in the pictures.
    const bool red = selection().contains(address);
    if (editing_ && c == editCol_ && r == editRow_) {
        glyphs_.draw(p, x, y, editText_.left(2), red ? clRed : clBlack);
        return;
    }
    // The device's pixel ratio selects the picture cache, so the pictures match the device's
    // scale.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Background priority: the current cell, then a byte that differs from the box, then one
    // changed since the last transfer, else the plain face.
    const CellBackground background = r == curRow_ && currentCell ? cbCurrent
                                      : document_.differsFromBox(address) ? cbDiffers
                                      : document_.changedSinceTransfer(address) ? cbChanged
                                                                      : cbFace;
    p.drawPixmap(left, top, cellPicture(byteAt(address), red, background, dpr));
}

void MemoryEditor::drawHeaderCell(QPainter& p, int col, const QRect& rect)
{
    // Data column headers show their byte offset within the row, so column 11 shows "0A"; the
    // address and character columns get no header text.
    if (!memgrid::IsDataColumn(col, cols_))
        return;
    const char* hex = memgrid::HexPair(uint8_t(col - 1));
    const char16_t digits[2] = {char16_t(hex[0]), char16_t(hex[1])};
    glyphs_.draw(p, rect.left() + 2, rect.top() + 1, QStringView(digits, 2), HeaderInk);
}

// Caches one picture per background, ink and byte value, so repainting the grid draws pixmaps
// instead of glyphs. The whole cache is dropped when the pixel ratio changes, since every stored
// picture was made for the old one.
const QPixmap& MemoryEditor::cellPicture(uint8_t value, bool red, CellBackground background, qreal dpr)
{
    if (dpr != cellPictureRatio_) {
        for (auto& byBackground : cellPictures_)
            for (auto& byInk : byBackground)
                for (QPixmap& pm : byInk)
                    pm = QPixmap();
        cellPictureRatio_ = dpr;
    }
    QPixmap& pm = cellPictures_[background][red][value];
    if (pm.isNull()) {
        // Pictures take the width of data column 1 and the default row height; data columns are
        // only given the shared default width.
        const int w = grid_->colWidth(1), h = grid_->defaultRowHeight();
        pm = QPixmap(QSize(w, h) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(clBtnFace);
        QPainter p(&pm);
        // The top pixel row keeps the face colour, matching the strip drawn in the other cells of
        // the current row.
        if (background != cbFace)
            p.fillRect(QRect(0, 1, w, h - 1), background == cbCurrent   ? clWindow
                                              : background == cbDiffers ? DiffersColor
                                                                        : ChangedColor);
        const char* hex = memgrid::HexPair(value);
        const char16_t digits[2] = {char16_t(hex[0]), char16_t(hex[1])};
        glyphs_.draw(p, 2, 1, QStringView(digits, 2), red ? clRed : clBlack);
    }
    return pm;
}

// ---- grid events -------------------------------------------------------------------------------

bool MemoryEditor::gridCellSelected(int col, int row)
{
    // The row always follows the grid's new cell, but curCol_ follows only onto data columns, so
    // moving into the address or character column keeps the last data byte current. It always
    // returns true.
    curRow_ = row;
    if (col >= 1 && col <= cols_)
        curCol_ = col;
    repaintGrid();
    return true;
}

void MemoryEditor::showStatus(const QString& note)
{
    // Shows the current address and byte as formatted by memgrid::StatusText, with note four
    // spaces after it when given.
    const int a = currentAddress();
    QString text = QString::fromLatin1(memgrid::StatusText(a, byteAt(a)));
    if (!note.isEmpty())
        text += "    " + note;
    statusLine_->showMessage(text);
}

void MemoryEditor::gridClicked()
{
    // A click abandons a half-typed byte without writing it.
    editing_ = false;
    showStatus();
}


void MemoryEditor::keyPressEvent(QKeyEvent* event)
{
    // Keys typed while the window itself has the focus go to the grid's key entry too.
    if (!event->text().isEmpty() && event->text().size() == 1 &&
        (event->text()[0].isLetterOrNumber() || event->key() == Qt::Key_Return || event->key() == Qt::Key_Backspace)) {
        gridKeyTyped(event->key() == Qt::Key_Return ? QChar('\r')
                         : event->key() == Qt::Key_Backspace ? QChar('\b') : event->text()[0]);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Two-digit entry: the first letter or digit opens an entry on the current byte and the second
// commits it. Return commits at once, so one digit and then Return sets the byte to that digit,
// and Return with no entry open only advances the cursor. Backspace takes back the last digit.
// Letters outside hex are accepted here and rejected in commitEdit.
void MemoryEditor::gridKeyTyped(QChar k)
{
    if (k.isLetterOrNumber()) {
        if (!editing_) {
            editText_ = QString(17, QLatin1Char(' '));
            editing_ = true;
            editLen_ = 0;
            // The entry belongs to the current byte, wherever the grid's own cell is.
            editCol_ = curCol_;
            editRow_ = curRow_;
        }
        editLen_ += 1;
        editText_[editLen_ - 1] = k;
        repaintGrid();
        if (editLen_ >= 2)
            commitEdit();
    } else if (k == QChar('\r')) {
        commitEdit();
    } else if (k == QChar('\b') && editing_ && editLen_ > 0) {
        editText_[editLen_ - 1] = QLatin1Char(' ');
        editLen_ -= 1;
    }
    repaintGrid();
}

// Parses the typed text up to the first space as hex, writes it at the current address and steps
// the cursor with memgrid::StepNext. For "A" then Return the text is "A" and the byte becomes
// 0x0A; "G1" fails to parse, shows an error and leaves the cursor where it was.
void MemoryEditor::commitEdit()
{
    if (editing_) {
        const int n = std::min<int>(int(editText_.indexOf(QLatin1Char(' ')) < 0 ? editText_.size() : editText_.indexOf(QLatin1Char(' '))), 19);
        editText_ = editText_.left(n);
        bool ok = !editText_.isEmpty();
        const uint value = ok ? editText_.toUInt(&ok, 16) : 0;
        // Signs are refused even where toUInt would accept them.
        ok = ok && !editText_.startsWith(QLatin1Char('+')) && !editText_.startsWith(QLatin1Char('-'));
        if (!ok) {
            editing_ = false;
            prompts().message(MsgKind::Error, "Error Data  \"" + editText_ + "\"");
            repaintGrid();
            return;
        }
        // The value is cut to eight bits by uint8_t; two hex digits never exceed 0xFF.
        setByte(currentAddress(), uint8_t(value));
    }
    // This runs whether or not an entry was open, which is how Return alone advances the cursor.
    editing_ = false;
    const memgrid::Cell next = memgrid::StepNext({curRow_, curCol_}, cols_, MemorySize / cols_);
    curRow_ = next.row;
    curCol_ = next.col;
    grid_->moveCurrent(curCol_, curRow_);
}

void MemoryEditor::gridMousePressed(QMouseEvent* event)
{
    // A plain left press sets anchor and end to the cell under the pointer, starting a new
    // selection.
    if (event->button() != Qt::LeftButton || !LeftAlone(event->buttons(), event->modifiers()))
        return;
    int c, r;
    pointerCell(event, c, r);
    anchorCol_ = endCol_ = c;
    anchorRow_ = endRow_ = r;
    repaintGrid();
}

void MemoryEditor::gridMouseMoved(QMouseEvent* event)
{
    // While the left button drags, the end follows the pointer, and the grid repaints only when
    // the end lands on a new cell.
    if (!LeftAlone(event->buttons(), event->modifiers()))
        return;
    int c, r;
    pointerCell(event, c, r);
    if (c != endCol_ || r != endRow_) {
        endCol_ = c;
        endRow_ = r;
        repaintGrid();
    }
}

void MemoryEditor::gridMouseReleased(QMouseEvent* event)
{
    // On release Qt no longer counts the released button in buttons(), so it is added back before
    // the LeftAlone test.
    if (event->button() != Qt::LeftButton || !LeftAlone(event->buttons() | Qt::LeftButton, event->modifiers()))
        return;
    int c, r;
    pointerCell(event, c, r);
    endCol_ = c;
    endRow_ = r;
    repaintGrid();
}

// Finds the cell under the pointer. In the character column it returns true and replaces col with
// the data column of the byte whose character lies under the pointer, as computed by
// memgrid::CharColumnByte from the offset into the cell and charWidth_.
bool MemoryEditor::pointerCell(QMouseEvent* event, int& col, int& row) const
{
    const QPoint at = event->position().toPoint();
    grid_->mouseToCell(at, col, row);
    if (col != cols_ + 1)
        return false;
    // in the character column, the byte under the pointer, so a drag over text selects that text
    col = memgrid::CharColumnByte(at.x() - grid_->cellRect(col, row).left(), charWidth_, cols_) + 1;
    return true;
}

void MemoryEditor::prepareGridMenu()
{
    // Forces cols_ back to 16 if it holds any count other than 4, 8 or 16, then checks the
    // matching action.
    if (cols_ != 4 && cols_ != 8 && cols_ != 16)
        cols_ = 16;
    action(Command::Columns4)->setChecked(cols_ == 4);
    action(Command::Columns8)->setChecked(cols_ == 8);
    action(Command::Columns16)->setChecked(cols_ == 16);
}

// The anchor is remapped only when it sat on a data cell inside the image, and initGrid then
// collapses the selection to it. The cursor lands on the cell showing the same address as before:
// address 0x25 is row 2, column 6 at 16 columns and row 4, column 6 at 8.
void MemoryEditor::columnsChosen(int cols)
{
    // The current byte and the anchor keep their addresses across the new row width.
    const int current = currentAddress();
    const int anchor = cellAddress(anchorRow_, anchorCol_);
    const bool anchorOnData = memgrid::IsDataColumn(anchorCol_, cols_) && anchor >= 0 && anchor < MemorySize;
    cols_ = cols;
    action(cols == 4 ? Command::Columns4 : cols == 8 ? Command::Columns8 : Command::Columns16)->setChecked(true);
    if (anchorOnData) {
        const memgrid::Cell a = memgrid::CellOf(anchor, cols);
        anchorRow_ = a.row;
        anchorCol_ = a.col;
    }
    initGrid();
    const memgrid::Cell cur = memgrid::CellOf(current, cols);
    curRow_ = cur.row;
    curCol_ = cur.col;
    grid_->moveCurrent(cur.col, cur.row);
}

// ---- dialogs -------------------------------------------------------------------------------------

void MemoryEditor::editByteClicked()
{
    // Opens the byte dialog titled with the address and filled with its value. Any result other
    // than Rejected writes the dialog's new value as a one-byte Change.
    const int a = currentAddress();
    byteEdit_->valueEdit()->setFocus();
    byteEdit_->setWindowTitle(" " + windowTitle() + " [" + HexText(a, 4) + "]");
    byteEdit_->setNewValue(byteAt(a));
    byteEdit_->valueEdit()->setText(HexText(byteAt(a), 2));
    if (prompts().execModal(*byteEdit_) != QDialog::Rejected) {
        const uint8_t bytes[1] = {byteEdit_->newValue()};
        document_.change(memedit::ChangeKind::Change, a, bytes);
    }
}

void MemoryEditor::goToAddressClicked()
{
    // Reuses the fill and move dialog in its go-to role; only its start address is read back,
    // clamped to 0..MemorySize - 1.
    fillMove_->setPurpose(FillMoveDialog::puGoto);
    fillMove_->setStartAddress(currentAddress());
    fillMove_->setEndAddress(0x7FFF);
    if (prompts().execModal(*fillMove_) != QDialog::Accepted)
        return;
    const int a = std::min(fillMove_->startAddress(), MemorySize - 1);
    const memgrid::Cell cell = memgrid::CellOf(std::max(a, 0), cols_);
    grid_->moveCurrent(cell.col, cell.row);
}

void MemoryEditor::fillBlockClicked()
{
    // Prefills the dialog with the current byte and with the addresses of the selection's anchor
    // and end. On acceptance memops::FillBlock fills a scratch copy and reports the span it wrote,
    // and only that span goes to the document as one Fill change. drawAsByte runs even on cancel,
    // collapsing the selection.
    fillMove_->setFillValue(byteAt(currentAddress()));
    fillMove_->setStartAddress(cellAddress(anchorRow_, anchorCol_));
    fillMove_->setEndAddress(cellAddress(endRow_, endCol_));
    fillMove_->setPurpose(FillMoveDialog::puFill);
    if (prompts().execModal(*fillMove_) == QDialog::Accepted) {
        uint8_t* after = scratch();
        const memops::Written w =
            memops::FillBlock(after, MemorySize, fillMove_->startAddress(), fillMove_->endAddress(),
                              fillMove_->fillValue(), memops::FillKind(fillMove_->fillKind()));
        document_.change(memedit::ChangeKind::Fill, w.address, {after + w.address, size_t(w.length)});
    }
    drawAsByte();
}

void MemoryEditor::moveBlockClicked()
{
    // As for fill, but memops::MoveBlock copies start..end to the dialog's target address in the
    // scratch copy, and the change covers the written span it reports.
    fillMove_->setFillValue(byteAt(currentAddress()));
    fillMove_->setStartAddress(cellAddress(anchorRow_, anchorCol_));
    fillMove_->setEndAddress(cellAddress(endRow_, endCol_));
    fillMove_->setPurpose(FillMoveDialog::puMove);
    if (prompts().execModal(*fillMove_) == QDialog::Accepted) {
        uint8_t* after = scratch();
        const memops::Written w =
            memops::MoveBlock(after, MemorySize, fillMove_->startAddress(), fillMove_->endAddress(),
                              fillMove_->targetAddress());
        document_.change(memedit::ChangeKind::Move, w.address, {after + w.address, size_t(w.length)});
    }
    drawAsByte();
}

void MemoryEditor::readDataFileClicked()
{
    const QString name = prompts().openFile(this, QStringLiteral("读数据文件"),
                                            QStringLiteral("Data File(*.dat,*.bin,*.img)|*.dat;*.bin;*.img|All File(*.*)|*.*"),
                                            dataFolder_);
    // A cancelled dialog gives an empty name and nothing happens; the chosen folder is kept in
    // dataFolder_ for the next file dialog.
    if (name.isEmpty())
        return;
    dataFolder_ = QFileInfo(name).absolutePath() + "/";
    // Read over a copy, so a failed read changes nothing and a short file keeps the rest.
    uint8_t* after = scratch();
    const FileResult r = ReadDataFile(name, after, MemorySize);
    // A successful read is recorded as one ReadFile change over the whole image; any error is
    // shown only after the grid is redrawn.
    if (r.ok)
        document_.change(memedit::ChangeKind::ReadFile, 0, {after, size_t(MemorySize)});
    drawAsByte();
    if (!r.ok)
        prompts().message(MsgKind::Error, r.error);
}

void MemoryEditor::writeDataFileClicked()
{
    const QString name = prompts().saveFile(this, QStringLiteral("保存数据文件"),
                                            QStringLiteral("Data File|*.dat|All File|*.*"), dataFolder_);
    if (name.isEmpty())
        return;
    dataFolder_ = QFileInfo(name).absolutePath() + "/";
    // Writes the whole image, not the selection.
    const FileResult r = WriteDataFile(name, document_.image().bytes, MemorySize);
    if (!r.ok)
        prompts().message(MsgKind::Error, r.error);
}

void MemoryEditor::chosenBlock(int& start, int& length) const
{
    // The selection clamped to the image when it spans more than one byte, else the whole image:
    // with anchor and end on the same byte, start is 0 and length MemorySize.
    const memgrid::Range sel = selection();
    const int lo = std::max(sel.lo, 0), hi = std::min(sel.hi, MemorySize - 1);
    if (hi > lo) {
        start = lo;
        length = hi - lo + 1;
    } else {
        start = 0;
        length = MemorySize;
    }
}

std::optional<rom::Format> MemoryEditor::askRomFile(bool save, int& start, int& length, QString& name)
{
    // Asks for a file name for the chosen block and takes the format from its extension through
    // rom::FormatForName. Returns nullopt silently on cancel, or after an error message on an
    // unknown extension; start and length are set in both cases.
    chosenBlock(start, length);
    const QString range = QStringLiteral("%1..%2").arg(HexText(start, 4), HexText(start + length - 1, 4));
    const QString filter = QString::fromStdString(rom::DialogFilter());
    name = save ? prompts().saveFile(this, QStringLiteral("导出 ") + range, filter, dataFolder_)
                : prompts().openFile(this, QStringLiteral("导入到 ") + range, filter, dataFolder_);
    if (name.isEmpty())
        return std::nullopt;
    dataFolder_ = QFileInfo(name).absolutePath() + "/";
    const auto format = rom::FormatForName(name.toStdString());
    if (!format)
        prompts().message(MsgKind::Error, "\"" + name + "\": the name must end in .hex, .mif, .coe or .mem, " +
                                              (save ? "which chooses the format." : "which names the format."));
    return format;
}

void MemoryEditor::exportRomClicked()
{
    int start, length;
    QString name;
    const auto format = askRomFile(true, start, length, name);
    if (!format)
        return;
    // The export covers only start..start + length - 1, as the text rom::Write produces.
    const std::string text = rom::Write(*format, document_.image().bytes + start, length);
    QString reason;
    if (!SaveWholeFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &reason))
        prompts().message(MsgKind::Error, SaveFailureText("Unable to write file \"" + name + "\".", reason));
}

void MemoryEditor::importRomClicked()
{
    int start, length;
    QString name;
    const auto format = askRomFile(false, start, length, name);
    if (!format)
        return;
    QByteArray text;
    QString error;
    if (!ReadTextFile(name, text, error)) {
        prompts().message(MsgKind::Error, error);
        return;
    }
    // rom::Read is given the block length; on a parse error the message names the line, and the
    // image is left untouched.
    const rom::ReadResult r = rom::Read(*format, text.toStdString(), length);
    if (!r.ok) {
        prompts().message(MsgKind::Error, "\"" + name + "\", line " + QString::number(r.line) + ": " +
                                              QString::fromStdString(r.reason) + "\nNothing was changed.");
        return;
    }
    uint8_t* after = scratch();
    // Only addresses the file gives a value for are overwritten; the rest of the block keeps its
    // bytes, and the Import change spans the whole block.
    for (int a = 0; a < length; ++a)
        if (r.image.given[size_t(a)])
            after[start + a] = r.image.data[size_t(a)];
    document_.change(memedit::ChangeKind::Import, start, {after + start, size_t(length)});
    drawAsByte();
}

// ---- transfers, undo, clipboard, find, comparison ------------------------------------------

void MemoryEditor::undoClicked()
{
    // Drops any half-typed byte, then moves the cursor to the first address of the undone step and
    // names its kind and range in the status line. With nothing to undo, only the status line says
    // so.
    editing_ = false;
    const auto step = document_.undo();
    if (!step) {
        showStatus(QStringLiteral("没有可撤销的操作"));
        return;
    }
    const memgrid::Cell cell = memgrid::CellOf(step->address, cols_);
    grid_->moveCurrent(cell.col, cell.row);
    showStatus(QStringLiteral("已撤销 ") + QString::fromUtf8(memedit::KindName(step->kind)) + " " +
               HexRange(step->address, step->length));
}

void MemoryEditor::redoClicked()
{
    // The same as undo, for the step redone.
    editing_ = false;
    const auto step = document_.redo();
    if (!step) {
        showStatus(QStringLiteral("没有可重做的操作"));
        return;
    }
    const memgrid::Cell cell = memgrid::CellOf(step->address, cols_);
    grid_->moveCurrent(cell.col, cell.row);
    showStatus(QStringLiteral("已重做 ") + QString::fromUtf8(memedit::KindName(step->kind)) + " " +
               HexRange(step->address, step->length));
}

void MemoryEditor::selectBytes(int address, int length)
{
    // Selects length bytes from address, at least one, and drops any entry in progress.
    const memgrid::Cell a = memgrid::CellOf(address, cols_);
    const memgrid::Cell e = memgrid::CellOf(address + std::max(length, 1) - 1, cols_);
    editing_ = false;
    anchorRow_ = a.row;
    anchorCol_ = a.col;
    endRow_ = e.row;
    endCol_ = e.col;
    // the end first, then the start, so a match longer than the view shows from its start
    grid_->moveCurrent(e.col, e.row);
    grid_->moveCurrent(a.col, a.row);
}

void MemoryEditor::copyClicked()
{
    // The selection when it covers more than one byte, else the current byte.
    const memgrid::Range sel = selection();
    int lo = std::max(sel.lo, 0), hi = std::min(sel.hi, MemorySize - 1);
    if (hi <= lo)
        lo = hi = currentAddress();
    const std::span<const uint8_t> bytes(document_.image().bytes + lo, size_t(hi - lo + 1));
    QString text;
    // The cursor's column decides the form: the character column copies text, any other column
    // copies hex.
    if (grid_->col() == cols_ + 1) {
        // as the character column shows them: control bytes as "."
        QByteArray raw(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        for (char& c : raw)
            if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F)
                c = '.';
        text = FromGbk(raw);
    } else {
        text = QString::fromLatin1(memsearch::HexText(bytes));
    }
    QGuiApplication::clipboard()->setText(text);
    showStatus(QStringLiteral("已复制 %1 字节 ").arg(bytes.size()) + HexRange(lo, int(bytes.size())));
}

void MemoryEditor::pasteClicked()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) {
        showStatus(QStringLiteral("剪贴板中没有文本"));
        return;
    }
    // Hex text in the hex columns goes in as its bytes; any other text, and all text in the
    // character column, as its code page 936 bytes.
    std::vector<uint8_t> bytes;
    const bool asText = grid_->col() == cols_ + 1;
    std::optional<std::vector<uint8_t>> hex;
    if (!asText)
        hex = memsearch::ParseHex(text.toStdString());
    if (hex) {
        bytes = std::move(*hex);
    } else {
        const QByteArray raw = ToGbk(text);
        bytes.assign(raw.begin(), raw.end());
    }
    // Pasting starts at the current byte. memsearch::FitPaste splits the length into bytes kept
    // within the image and bytes dropped past its end; only the kept bytes go in as one Paste
    // change and then become the selection.
    const int a = currentAddress();
    const memsearch::PasteFit fit = memsearch::FitPaste(a, int(bytes.size()), MemorySize);
    document_.change(memedit::ChangeKind::Paste, a, {bytes.data(), size_t(fit.kept)});
    selectBytes(a, fit.kept);
    showStatus(QStringLiteral("已粘贴 %1 字节 ").arg(fit.kept) + HexRange(a, fit.kept));
    // Dropped bytes are reported in a warning after the kept ones are written.
    if (fit.dropped > 0)
        prompts().message(MsgKind::Warning,
                          QStringLiteral("粘贴到 7FFFH 为止，后面的 %1 字节超出存储器，没有粘贴。").arg(fit.dropped));
}

void MemoryEditor::findClicked()
{
    // The pattern field is preselected so typing replaces the last pattern. On acceptance the
    // pattern is saved for find next and previous, and the search starts at the current byte
    // itself.
    find_->patternEdit()->selectAll();
    find_->patternEdit()->setFocus();
    if (prompts().execModal(*find_) != QDialog::Accepted)
        return;
    findPattern_ = find_->pattern();
    updateActions();
    findFrom(currentAddress(), true);
}

void MemoryEditor::findAgain(bool forward)
{
    // F3 before any find asks what to look for
    if (findPattern_.empty()) {
        findClicked();
        return;
    }
    // Find next starts one byte after the current one and find previous one byte before it, so the
    // match already selected is not found again.
    const int a = currentAddress();
    findFrom(forward ? a + 1 : a - 1, forward);
}

void MemoryEditor::findFrom(int from, bool forward)
{
    // Searches with memsearch::Find, which may wrap around the image; a match is selected and
    // described in the status line, with a note when the search wrapped. The pattern is shown as
    // quoted text if the dialog's text option is checked, else as hex.
    const int n = int(findPattern_.size());
    QString what = find_->textButton()->isChecked() ? "\"" + find_->patternEdit()->text() + "\""
                                                   : QString::fromLatin1(memsearch::HexText(findPattern_));
    const memsearch::Found f = memsearch::Find(document_.image().bytes, findPattern_, from, forward);
    // A negative address means no match: the status line is refreshed and a message names the
    // pattern.
    if (f.address < 0) {
        showStatus();
        prompts().message(MsgKind::Information, QStringLiteral("找不到 ") + what);
        return;
    }
    selectBytes(f.address, n);
    QString note = QStringLiteral("找到 ") + what + QStringLiteral(" 于 ") + HexRange(f.address, n);
    if (f.wrapped)
        note += forward ? QStringLiteral("（已到末尾，从 0000H 起找到）") : QStringLiteral("（已到开头，从 7FFFH 起找到）");
    showStatus(note);
}

void MemoryEditor::compareClicked()
{
    // With no compare request callback set, the comparison fails at once.
    if (compareRequest_)
        compareRequest_();
    else
        compareFailed();
}

void MemoryEditor::compareFailed(bool sayWhy)
{
    // The earlier comparison is dropped, so no old differences stay marked; the message appears
    // only when sayWhy is set.
    document_.dropComparison();
    showStatus();
    if (sayWhy)
        prompts().message(MsgKind::Error, QStringLiteral("与实验仪比较失败：实验仪的存储器没有完整上载（未连接或连接已断开），"
                                                     "没有标出差异。"));
}

void MemoryEditor::compareArrived(std::span<const uint8_t, MemorySize> box)
{
    // Records the box image in the document and reports the difference count; when there are
    // differences, the cursor moves to the one nextDifference finds from the address before the
    // current one.
    document_.compareWith(box);
    const int count = document_.differenceCount();
    if (count == 0) {
        showStatus(QStringLiteral("与实验仪比较：完全相同"));
        return;
    }
    moveTo(document_.nextDifference(currentAddress() - 1, true));
    showStatus(QStringLiteral("与实验仪比较：%1 字节不同").arg(count));
}

void MemoryEditor::stepDifference(bool forward)
{
    // Stepping needs a comparison, and a negative address from nextDifference means none was
    // found. The status shows the difference's index, the total, and the box's byte at that
    // address.
    if (!document_.compared())
        return;
    const int a = document_.nextDifference(currentAddress(), forward);
    if (a < 0) {
        showStatus(QStringLiteral("与实验仪没有差异"));
        return;
    }
    moveTo(a);
    showStatus(QStringLiteral("差异 %1/%2，实验仪为 %3H")
                   .arg(document_.differencesUpTo(a))
                   .arg(document_.differenceCount())
                   .arg(QString::fromLatin1(memgrid::HexPair(document_.boxByteAt(a)))));
}
