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

const QColor clBtnFace(0xF0, 0xF0, 0xF0);
const QColor clWindow(0xFF, 0xFF, 0xFF);
const QColor clBlack(0, 0, 0);
const QColor clRed(0xFF, 0, 0);
const QColor clBlue(0, 0, 0xFF);
// A byte that differs from the box, and one changed here since the last upload or download.
const QColor DiffersColor(0xFF, 0xC8, 0x60);
const QColor ChangedColor(0xB8, 0xDC, 0xFF);
const QColor HeaderInk(0x40, 0x40, 0x90);

constexpr int GridFontPixels = 14;

QString HexText(int value, int digits)
{
    return QStringLiteral("%1H").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString HexRange(int address, int length)
{
    return length <= 1 ? HexText(address, 4) : HexText(address, 4) + ".." + HexText(address + length - 1, 4);
}

bool LeftAlone(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    return buttons == Qt::LeftButton && (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

} // namespace

MemoryEditor::MemoryEditor(MemoryImage& memory, QWidget* parent) : QWidget(parent), memory_(memory)
{
    setWindowTitle(QStringLiteral("存储器"));
    // Parented to the top-level window, so an open dialog never keeps the program alive.
    byteEdit_ = std::make_unique<ByteEditDialog>(window());
    fillMove_ = std::make_unique<FillMoveDialog>(window());
    find_ = std::make_unique<FindDialog>(window());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    HostPanel = new QWidget(this);
    HostPanel->setObjectName(QStringLiteral("HostPanel"));
    auto* hostLayout = new QVBoxLayout(HostPanel);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    DataGrid = new GridView(HostPanel);
    DataGrid->setObjectName(QStringLiteral("DataGrid"));
    hostLayout->addWidget(DataGrid);
    statusLine = new QStatusBar(this);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    statusLine->setSizeGripEnabled(false);
    layout->addWidget(HostPanel, 1);
    layout->addWidget(statusLine);

    QPalette pal = DataGrid->palette();
    pal.setColor(QPalette::Window, clBtnFace);
    DataGrid->viewport()->setPalette(pal);
    DataGrid->viewport()->setAutoFillBackground(false);
    DataGrid->setFont(GridFont());
    // S: the font's size in points at 96 dots per inch, rounded (14 px -> 11).
    FPoints = (GridFontPixels * 3 + 3) / 4;
    FCharWidth = QFontMetrics(GridFont()).horizontalAdvance(QLatin1Char('0'));
    FGlyphs.SetFont(GridFont());
    DataGrid->SetHeaderHeight(DataGrid->DefaultRowHeight() + 1);
    DataGrid->OnDrawHeader = [this](QPainter& p, int c, const QRect& rect) { drawHeaderCell(p, c, rect); };

    gridMenu = new QMenu(this);
    gridMenu->setObjectName(QStringLiteral("gridMenu"));
    // Shortcuts work wherever the focus is inside the editor, and the menu shows them.
    auto keyed = [this](QAction* a, QList<QKeySequence> keys) {
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    Change = gridMenu->addAction(QStringLiteral("修改"), this, [this] { editByteClicked(); });
    goToAddressAction = keyed(gridMenu->addAction(QStringLiteral("转到地址"), this, [this] { goToAddressClicked(); }),
                              {QKeySequence(Qt::CTRL | Qt::Key_G)});
    gridMenu->addSeparator();
    undoAction = keyed(gridMenu->addAction(QStringLiteral("撤销"), this, [this] { undoClicked(); }),
                       {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    redoAction = keyed(gridMenu->addAction(QStringLiteral("重做"), this, [this] { redoClicked(); }),
                       {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    gridMenu->addSeparator();
    copyAction = keyed(gridMenu->addAction(QStringLiteral("复制"), this, [this] { copyClicked(); }),
                       {QKeySequence(Qt::CTRL | Qt::Key_C)});
    pasteAction = keyed(gridMenu->addAction(QStringLiteral("粘贴"), this, [this] { pasteClicked(); }),
                        {QKeySequence(Qt::CTRL | Qt::Key_V)});
    gridMenu->addSeparator();
    findAction = keyed(gridMenu->addAction(QStringLiteral("查找..."), this, [this] { findClicked(); }),
                       {QKeySequence(Qt::CTRL | Qt::Key_F)});
    findNextAction = keyed(gridMenu->addAction(QStringLiteral("查找下一个"), this, [this] { findAgain(true); }),
                           {QKeySequence(Qt::Key_F3)});
    findPreviousAction = keyed(gridMenu->addAction(QStringLiteral("查找上一个"), this, [this] { findAgain(false); }),
                               {QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    gridMenu->addSeparator();
    blockMenu = gridMenu->addMenu(QStringLiteral("块操作"));
    fillBlockAction = blockMenu->addAction(QStringLiteral("填充"), this, [this] { fillBlockClicked(); });
    moveBlockAction = blockMenu->addAction(QStringLiteral("移动"), this, [this] { moveBlockClicked(); });
    readDataFileAction = blockMenu->addAction(QStringLiteral("读文件"), this, [this] { readDataFileClicked(); });
    writeDataFileAction = blockMenu->addAction(QStringLiteral("写文件"), this, [this] { writeDataFileClicked(); });
    exportRomAction = gridMenu->addAction(QStringLiteral("导出..."), this, [this] { exportRomClicked(); });
    importRomAction = gridMenu->addAction(QStringLiteral("导入..."), this, [this] { importRomClicked(); });
    gridMenu->addSeparator();
    compareAction = gridMenu->addAction(QStringLiteral("与实验仪比较"), this, [this] { compareClicked(); });
    nextDifferenceAction = keyed(gridMenu->addAction(QStringLiteral("下一处差异"), this, [this] { stepDifference(true); }),
                                 {QKeySequence(Qt::Key_F4)});
    previousDifferenceAction =
        keyed(gridMenu->addAction(QStringLiteral("上一处差异"), this, [this] { stepDifference(false); }),
              {QKeySequence(Qt::SHIFT | Qt::Key_F4)});
    gridMenu->addSeparator();
    columnsMenu = gridMenu->addMenu(QStringLiteral("列数"));
    auto* group = new QActionGroup(this);
    GridCol4 = columnsMenu->addAction(QStringLiteral("4"), this, [this] { columnsChosen(4); });
    GridCol8 = columnsMenu->addAction(QStringLiteral("8"), this, [this] { columnsChosen(8); });
    GridCol16 = columnsMenu->addAction(QStringLiteral("16"), this, [this] { columnsChosen(16); });
    for (QAction* a : {GridCol4, GridCol8, GridCol16}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    connect(gridMenu, &QMenu::aboutToShow, this, [this] { prepareGridMenu(); });
    DataGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DataGrid, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { gridMenu->popup(DataGrid->mapToGlobal(at)); });

    DataGrid->OnDrawCell = [this](QPainter& p, int c, int r, const QRect& rect) { drawGridCell(p, c, r, rect); };
    DataGrid->OnSelectCell = [this](int c, int r) { return gridCellSelected(c, r); };
    DataGrid->OnClick = [this] { gridClicked(); };
    DataGrid->OnDblClick = [this] { gridDoubleClicked(); };
    DataGrid->OnKeyPress = [this](QChar k) { gridKeyTyped(k); };
    DataGrid->OnMouseDown = [this](QMouseEvent* e) { gridMousePressed(e); };
    DataGrid->OnMouseMove = [this](QMouseEvent* e) { gridMouseMoved(e); };
    DataGrid->OnMouseUp = [this](QMouseEvent* e) { gridMouseReleased(e); };

    FScratch.resize(MemorySize);
    resetEditor();
    UpdateActions();
}

MemoryEditor::~MemoryEditor() = default;

QFont MemoryEditor::GridFont() const { return MonoCjkFont(GridFontPixels); }

void MemoryEditor::resetEditor()
{
    ColsPerRow = 16;
    GridCol16->setChecked(true);
    CurRow = 0;
    CurCol = 1;
    Editing = false;
    DataGridInit();
    DataGrid->MoveCurrent(1, 0);
    statusLine->clearMessage();
}

// ---- the image ---------------------------------------------------------------------------------

uint8_t MemoryEditor::GetByte(int address) const
{
    return address >= 0 && address < MemorySize ? memory_.bytes[address] : 0;
}

void MemoryEditor::SetByte(int address, uint8_t value)
{
    const uint8_t bytes[1] = {value};
    ChangeImage(memedit::ChangeKind::Typed, address, bytes);
}

uint8_t* MemoryEditor::Scratch()
{
    std::memcpy(FScratch.data(), memory_.bytes, MemorySize);
    return FScratch.data();
}

memedit::Step MemoryEditor::ChangeImage(memedit::ChangeKind kind, int address, std::span<const uint8_t> bytes)
{
    const memedit::Step step = history_.Apply(memory_.bytes, kind, address, bytes);
    UpdateActions();
    DataGridRepaint();
    ShowStatus();
    return step;
}

bool MemoryEditor::DiffersFromBox(int address) const
{
    return FCompared && address >= 0 && address < MemorySize && memory_.bytes[address] != FBoxImage[size_t(address)];
}

bool MemoryEditor::ChangedSinceTransfer(int address) const
{
    return FTransferred && address >= 0 && address < MemorySize &&
           memory_.bytes[address] != FTransferImage[size_t(address)];
}

void MemoryEditor::UpdateActions()
{
    undoAction->setEnabled(history_.CanUndo());
    redoAction->setEnabled(history_.CanRedo());
    nextDifferenceAction->setEnabled(FCompared);
    previousDifferenceAction->setEnabled(FCompared);
}

int MemoryEditor::CurrentAddress() const
{
    return memops::ClampAddress(CellAddress(CurRow, CurCol), ImageSize > 0 ? ImageSize : MemorySize);
}

memgrid::Range MemoryEditor::Selection() const
{
    return memgrid::SelectionRange({AnchorRow, AnchorCol}, {EndRow, EndCol}, ColsPerRow);
}

// ---- operations for the other views ----------------------------------------------------------

void MemoryEditor::DrawAsByte()
{
    Editing = false;
    EndCol = AnchorCol;
    EndRow = AnchorRow;
    const int C = ColsPerRow;
    const int S = FPoints;
    DataGrid->SetColCount(C + 2);
    DataGrid->SetDefaultColWidth(2 * S);
    // The designed widths, widened where this font's digits would not fit them.
    DataGrid->SetColWidth(0, std::max(5 * S, 5 * FCharWidth + 4));
    DataGrid->SetColWidth(C + 1, std::max((C - 1) * S, (C + 1) * FCharWidth + 4));
    DataGrid->viewport()->update();
    // whatever changed the image, the status line describes the byte as it is now
    if (!statusLine->currentMessage().isEmpty())
        ShowStatus();
}

void MemoryEditor::DataGridInit()
{
    ImageSize = MemorySize;
    DrawAsByte();
    DataGrid->SetRowCount(ImageSize / ColsPerRow);
}

void MemoryEditor::DataGridRepaint() { DataGrid->viewport()->update(); }

// ---- drawing -------------------------------------------------------------------------------------

QString MemoryEditor::CellText(int c, int r) const
{
    const int C = ColsPerRow;
    const int base = r * C;
    if (c == 0)
        return QString::fromLatin1(memgrid::AddressText(base));
    if (c == C + 1) {
        const std::u16string text = memgrid::CharText(memory_.bytes, ImageSize, base, C);
        return QString::fromUtf16(text.data(), qsizetype(text.size()));
    }
    if (c < 0 || c > C + 1)
        return {};
    if (Editing && c == EditCol && r == EditRow)
        return EditText.left(2);
    return QString::fromLatin1(memgrid::HexPair(GetByte(base + c - 1)));
}

void MemoryEditor::drawGridCell(QPainter& p, int c, int r, const QRect& rect)
{
    const int C = ColsPerRow;
    const int left = rect.left(), top = rect.top();
    const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    const bool currentCell = c >= 1 && c == CurCol;
    const bool plainData = c >= 1 && c <= C && !(Editing && c == EditCol && r == EditRow);
    if (plainData) {
        // the cell's picture fills it whole; only the current row's edges are drawn here
        if (r == CurRow) {
            p.setPen(clBlack);
            p.drawLine(right, top - 2, left - 1, top - 2);
            p.setPen(clWindow);
            p.drawLine(right, bottom, left - 1, bottom);
        }
    } else if (r == CurRow) {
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
    if (c == 0 || c == C + 1) {
        FGlyphs.Draw(p, x, y, CellText(c, r), c == 0 ? clBlue : clBlack);
        return;
    }
    if (c > C)
        return;
    const int address = base + c - 1;
    const bool red = Selection().Contains(address);
    if (Editing && c == EditCol && r == EditRow) {
        FGlyphs.Draw(p, x, y, EditText.left(2), red ? clRed : clBlack);
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const CellBackground background = r == CurRow && currentCell ? cbCurrent
                                      : DiffersFromBox(address)   ? cbDiffers
                                      : ChangedSinceTransfer(address) ? cbChanged
                                                                      : cbFace;
    p.drawPixmap(left, top, CellPicture(GetByte(address), red, background, dpr));
}

void MemoryEditor::drawHeaderCell(QPainter& p, int col, const QRect& rect)
{
    if (!memgrid::IsDataColumn(col, ColsPerRow))
        return;
    const char* hex = memgrid::HexPair(uint8_t(col - 1));
    const char16_t digits[2] = {char16_t(hex[0]), char16_t(hex[1])};
    FGlyphs.Draw(p, rect.left() + 2, rect.top() + 1, QStringView(digits, 2), HeaderInk);
}

const QPixmap& MemoryEditor::CellPicture(uint8_t value, bool red, CellBackground background, qreal dpr)
{
    if (dpr != FCellPictureRatio) {
        for (auto& byBackground : FCellPictures)
            for (auto& byInk : byBackground)
                for (QPixmap& pm : byInk)
                    pm = QPixmap();
        FCellPictureRatio = dpr;
    }
    QPixmap& pm = FCellPictures[background][red][value];
    if (pm.isNull()) {
        const int w = DataGrid->ColWidth(1), h = DataGrid->DefaultRowHeight();
        pm = QPixmap(QSize(w, h) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(clBtnFace);
        QPainter p(&pm);
        if (background != cbFace)
            p.fillRect(QRect(0, 1, w, h - 1), background == cbCurrent   ? clWindow
                                              : background == cbDiffers ? DiffersColor
                                                                        : ChangedColor);
        const char* hex = memgrid::HexPair(value);
        const char16_t digits[2] = {char16_t(hex[0]), char16_t(hex[1])};
        FGlyphs.Draw(p, 2, 1, QStringView(digits, 2), red ? clRed : clBlack);
    }
    return pm;
}

// ---- grid events -------------------------------------------------------------------------------

bool MemoryEditor::gridCellSelected(int col, int row)
{
    CurRow = row;
    if (col >= 1 && col <= ColsPerRow)
        CurCol = col;
    DataGridRepaint();
    return true;
}

void MemoryEditor::ShowStatus(const QString& note)
{
    const int a = CurrentAddress();
    QString text = QString::fromLatin1(memgrid::StatusText(a, GetByte(a)));
    if (!note.isEmpty())
        text += "    " + note;
    statusLine->showMessage(text);
}

void MemoryEditor::gridClicked()
{
    Editing = false;
    ShowStatus();
}

void MemoryEditor::gridDoubleClicked() { editByteClicked(); }

void MemoryEditor::keyPressEvent(QKeyEvent* event)
{
    // Keys typed while the form itself has the focus go to the grid's key entry too.
    if (!event->text().isEmpty() && event->text().size() == 1 &&
        (event->text()[0].isLetterOrNumber() || event->key() == Qt::Key_Return || event->key() == Qt::Key_Backspace)) {
        gridKeyTyped(event->key() == Qt::Key_Return ? QChar('\r')
                         : event->key() == Qt::Key_Backspace ? QChar('\b') : event->text()[0]);
        return;
    }
    QWidget::keyPressEvent(event);
}

void MemoryEditor::gridKeyTyped(QChar k)
{
    if (k.isLetterOrNumber()) {
        if (!Editing) {
            EditText = QString(17, QLatin1Char(' '));
            Editing = true;
            EditLen = 0;
            // The entry belongs to the current byte, wherever the grid's own cell is.
            EditCol = CurCol;
            EditRow = CurRow;
        }
        EditLen += 1;
        EditText[EditLen - 1] = k;
        DataGridRepaint();
        if (EditLen >= 2)
            CommitEdit();
    } else if (k == QChar('\r')) {
        CommitEdit();
    } else if (k == QChar('\b') && Editing && EditLen > 0) {
        EditText[EditLen - 1] = QLatin1Char(' ');
        EditLen -= 1;
    }
    DataGridRepaint();
}

void MemoryEditor::CommitEdit()
{
    if (Editing) {
        const int n = std::min<int>(int(EditText.indexOf(QLatin1Char(' ')) < 0 ? EditText.size() : EditText.indexOf(QLatin1Char(' '))), 19);
        EditText = EditText.left(n);
        bool ok = !EditText.isEmpty();
        const uint value = ok ? EditText.toUInt(&ok, 16) : 0;
        ok = ok && !EditText.startsWith(QLatin1Char('+')) && !EditText.startsWith(QLatin1Char('-'));
        if (!ok) {
            Editing = false;
            prompts().message(MsgKind::Error, "Error Data  \"" + EditText + "\"");
            DataGridRepaint();
            return;
        }
        SetByte(CurrentAddress(), uint8_t(value));
    }
    Editing = false;
    const memgrid::Cell next = memgrid::StepNext({CurRow, CurCol}, ColsPerRow, ImageSize / ColsPerRow);
    CurRow = next.row;
    CurCol = next.col;
    DataGrid->MoveCurrent(CurCol, CurRow);
}

void MemoryEditor::gridMousePressed(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !LeftAlone(event->buttons(), event->modifiers()))
        return;
    int c, r;
    PointerCell(event, c, r);
    AnchorCol = EndCol = c;
    AnchorRow = EndRow = r;
    DataGridRepaint();
}

void MemoryEditor::gridMouseMoved(QMouseEvent* event)
{
    if (!LeftAlone(event->buttons(), event->modifiers()))
        return;
    int c, r;
    PointerCell(event, c, r);
    if (c != EndCol || r != EndRow) {
        EndCol = c;
        EndRow = r;
        DataGridRepaint();
    }
}

void MemoryEditor::gridMouseReleased(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !LeftAlone(event->buttons() | Qt::LeftButton, event->modifiers()))
        return;
    int c, r;
    PointerCell(event, c, r);
    EndCol = c;
    EndRow = r;
    DataGridRepaint();
}

bool MemoryEditor::PointerCell(QMouseEvent* event, int& col, int& row) const
{
    const QPoint at = event->position().toPoint();
    DataGrid->MouseToCell(at, col, row);
    if (col != ColsPerRow + 1)
        return false;
    // in the character column, the byte under the pointer, so a drag over text selects that text
    col = memgrid::CharColumnByte(at.x() - DataGrid->CellRect(col, row).left(), FCharWidth, ColsPerRow) + 1;
    return true;
}

void MemoryEditor::prepareGridMenu()
{
    if (ColsPerRow != 4 && ColsPerRow != 8 && ColsPerRow != 16)
        ColsPerRow = 16;
    GridCol4->setChecked(ColsPerRow == 4);
    GridCol8->setChecked(ColsPerRow == 8);
    GridCol16->setChecked(ColsPerRow == 16);
}

void MemoryEditor::columnsChosen(int cols)
{
    // The current byte and the anchor keep their addresses across the new row width.
    const int current = CurrentAddress();
    const int anchor = CellAddress(AnchorRow, AnchorCol);
    const bool anchorOnData = memgrid::IsDataColumn(AnchorCol, ColsPerRow) && anchor >= 0 && anchor < MemorySize;
    ColsPerRow = cols;
    (cols == 4 ? GridCol4 : cols == 8 ? GridCol8 : GridCol16)->setChecked(true);
    if (anchorOnData) {
        const memgrid::Cell a = memgrid::CellOf(anchor, cols);
        AnchorRow = a.row;
        AnchorCol = a.col;
    }
    DataGridInit();
    const memgrid::Cell cur = memgrid::CellOf(current, cols);
    CurRow = cur.row;
    CurCol = cur.col;
    DataGrid->MoveCurrent(cur.col, cur.row);
}

// ---- dialogs -------------------------------------------------------------------------------------

void MemoryEditor::editByteClicked()
{
    const int a = CurrentAddress();
    byteEdit_->valueEdit->setFocus();
    byteEdit_->setWindowTitle(" " + windowTitle() + " [" + HexText(a, 4) + "]");
    byteEdit_->NewValue = GetByte(a);
    byteEdit_->valueEdit->setText(HexText(GetByte(a), 2));
    if (prompts().execModal(*byteEdit_) != QDialog::Rejected) {
        const uint8_t bytes[1] = {byteEdit_->NewValue};
        ChangeImage(memedit::ChangeKind::Change, a, bytes);
    }
}

void MemoryEditor::goToAddressClicked()
{
    fillMove_->Purpose = FillMoveDialog::puGoto;
    fillMove_->StartAddr = CurrentAddress();
    fillMove_->EndAddr = 0x7FFF;
    if (prompts().execModal(*fillMove_) != QDialog::Accepted)
        return;
    const int a = std::min(fillMove_->StartAddr, MemorySize - 1);
    const memgrid::Cell cell = memgrid::CellOf(std::max(a, 0), ColsPerRow);
    DataGrid->MoveCurrent(cell.col, cell.row);
}

void MemoryEditor::fillBlockClicked()
{
    fillMove_->FillValue = GetByte(CurrentAddress());
    fillMove_->StartAddr = CellAddress(AnchorRow, AnchorCol);
    fillMove_->EndAddr = CellAddress(EndRow, EndCol);
    fillMove_->Purpose = FillMoveDialog::puFill;
    if (prompts().execModal(*fillMove_) == QDialog::Accepted) {
        uint8_t* after = Scratch();
        const memops::Written w = memops::FillBlock(after, MemorySize, fillMove_->StartAddr, fillMove_->EndAddr,
                                                    fillMove_->FillValue, memops::FillKind(fillMove_->FillKind));
        ChangeImage(memedit::ChangeKind::Fill, w.address, {after + w.address, size_t(w.length)});
    }
    DrawAsByte();
}

void MemoryEditor::moveBlockClicked()
{
    fillMove_->FillValue = GetByte(CurrentAddress());
    fillMove_->StartAddr = CellAddress(AnchorRow, AnchorCol);
    fillMove_->EndAddr = CellAddress(EndRow, EndCol);
    fillMove_->Purpose = FillMoveDialog::puMove;
    if (prompts().execModal(*fillMove_) == QDialog::Accepted) {
        uint8_t* after = Scratch();
        const memops::Written w =
            memops::MoveBlock(after, MemorySize, fillMove_->StartAddr, fillMove_->EndAddr, fillMove_->TargetAddr);
        ChangeImage(memedit::ChangeKind::Move, w.address, {after + w.address, size_t(w.length)});
    }
    DrawAsByte();
}

void MemoryEditor::readDataFileClicked()
{
    const QString name = prompts().openFile(this, QStringLiteral("读数据文件"),
                                            QStringLiteral("Data File(*.dat,*.bin,*.img)|*.dat;*.bin;*.img|All File(*.*)|*.*"),
                                            FDataFolder);
    if (name.isEmpty())
        return;
    FDataFolder = QFileInfo(name).absolutePath() + "/";
    // Read over a copy, so a failed read changes nothing and a short file keeps the rest.
    uint8_t* after = Scratch();
    const FileResult r = ReadDataFile(name, after, MemorySize);
    if (r.ok)
        ChangeImage(memedit::ChangeKind::ReadFile, 0, {after, size_t(MemorySize)});
    DrawAsByte();
    if (!r.ok)
        prompts().message(MsgKind::Error, r.error);
}

void MemoryEditor::writeDataFileClicked()
{
    const QString name = prompts().saveFile(this, QStringLiteral("保存数据文件"),
                                            QStringLiteral("Data File|*.dat|All File|*.*"), FDataFolder);
    if (name.isEmpty())
        return;
    FDataFolder = QFileInfo(name).absolutePath() + "/";
    const FileResult r = WriteDataFile(name, memory_.bytes, MemorySize);
    if (!r.ok)
        prompts().message(MsgKind::Error, r.error);
}

void MemoryEditor::ChosenBlock(int& start, int& length) const
{
    const memgrid::Range sel = Selection();
    const int lo = std::max(sel.lo, 0), hi = std::min(sel.hi, MemorySize - 1);
    if (hi > lo) {
        start = lo;
        length = hi - lo + 1;
    } else {
        start = 0;
        length = MemorySize;
    }
}

std::optional<rom::Format> MemoryEditor::AskRomFile(bool save, int& start, int& length, QString& name)
{
    ChosenBlock(start, length);
    const QString range = QStringLiteral("%1..%2").arg(HexText(start, 4), HexText(start + length - 1, 4));
    const QString filter = QString::fromStdString(rom::DialogFilter());
    name = save ? prompts().saveFile(this, QStringLiteral("导出 ") + range, filter, FDataFolder)
                : prompts().openFile(this, QStringLiteral("导入到 ") + range, filter, FDataFolder);
    if (name.isEmpty())
        return std::nullopt;
    FDataFolder = QFileInfo(name).absolutePath() + "/";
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
    const auto format = AskRomFile(true, start, length, name);
    if (!format)
        return;
    const std::string text = rom::Write(*format, memory_.bytes + start, length);
    QString reason;
    if (!SaveWholeFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &reason))
        prompts().message(MsgKind::Error, SaveFailureText("Unable to write file \"" + name + "\".", reason));
}

void MemoryEditor::importRomClicked()
{
    int start, length;
    QString name;
    const auto format = AskRomFile(false, start, length, name);
    if (!format)
        return;
    QByteArray text;
    QString error;
    if (!ReadTextFile(name, text, error)) {
        prompts().message(MsgKind::Error, error);
        return;
    }
    const rom::ReadResult r = rom::Read(*format, text.toStdString(), length);
    if (!r.ok) {
        prompts().message(MsgKind::Error, "\"" + name + "\", line " + QString::number(r.line) + ": " +
                                              QString::fromStdString(r.reason) + "\nNothing was changed.");
        return;
    }
    uint8_t* after = Scratch();
    for (int a = 0; a < length; ++a)
        if (r.image.given[size_t(a)])
            after[start + a] = r.image.data[size_t(a)];
    ChangeImage(memedit::ChangeKind::Import, start, {after + start, size_t(length)});
    DrawAsByte();
}

// ---- transfers, undo, clipboard, find, comparison ------------------------------------------

bool MemoryEditor::takeUpload(const BoxRead& read)
{
    // The link fills this copy; the image changes only when all of it arrived.
    std::vector<uint8_t> up(memory_.bytes, memory_.bytes + MemorySize);
    if (!read || !read(std::span<uint8_t, MemorySize>(up.data(), MemorySize)))
        return false;
    FTransferImage = up;
    FTransferred = true;
    FCompared = false; // the image is the box's now
    ChangeImage(memedit::ChangeKind::Upload, 0, up);
    return true;
}

void MemoryEditor::memoryDownloaded()
{
    FTransferImage.assign(memory_.bytes, memory_.bytes + MemorySize);
    FTransferred = true;
    FCompared = false;
    UpdateActions();
    DataGridRepaint();
}

void MemoryEditor::undoClicked()
{
    Editing = false;
    const auto step = history_.Undo(memory_.bytes);
    UpdateActions();
    DataGridRepaint();
    if (!step) {
        ShowStatus(QStringLiteral("没有可撤销的操作"));
        return;
    }
    const memgrid::Cell cell = memgrid::CellOf(step->address, ColsPerRow);
    DataGrid->MoveCurrent(cell.col, cell.row);
    ShowStatus(QStringLiteral("已撤销 ") + QString::fromUtf8(memedit::KindName(step->kind)) + " " +
               HexRange(step->address, step->length));
}

void MemoryEditor::redoClicked()
{
    Editing = false;
    const auto step = history_.Redo(memory_.bytes);
    UpdateActions();
    DataGridRepaint();
    if (!step) {
        ShowStatus(QStringLiteral("没有可重做的操作"));
        return;
    }
    const memgrid::Cell cell = memgrid::CellOf(step->address, ColsPerRow);
    DataGrid->MoveCurrent(cell.col, cell.row);
    ShowStatus(QStringLiteral("已重做 ") + QString::fromUtf8(memedit::KindName(step->kind)) + " " +
               HexRange(step->address, step->length));
}

void MemoryEditor::SelectBytes(int address, int length)
{
    const memgrid::Cell a = memgrid::CellOf(address, ColsPerRow);
    const memgrid::Cell e = memgrid::CellOf(address + std::max(length, 1) - 1, ColsPerRow);
    Editing = false;
    AnchorRow = a.row;
    AnchorCol = a.col;
    EndRow = e.row;
    EndCol = e.col;
    // the end first, then the start, so a match longer than the view shows from its start
    DataGrid->MoveCurrent(e.col, e.row);
    DataGrid->MoveCurrent(a.col, a.row);
}

void MemoryEditor::copyClicked()
{
    // The selection when it covers more than one byte, else the current byte.
    const memgrid::Range sel = Selection();
    int lo = std::max(sel.lo, 0), hi = std::min(sel.hi, MemorySize - 1);
    if (hi <= lo)
        lo = hi = CurrentAddress();
    const std::span<const uint8_t> bytes(memory_.bytes + lo, size_t(hi - lo + 1));
    QString text;
    if (DataGrid->Col() == ColsPerRow + 1) {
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
    ShowStatus(QStringLiteral("已复制 %1 字节 ").arg(bytes.size()) + HexRange(lo, int(bytes.size())));
}

void MemoryEditor::pasteClicked()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) {
        ShowStatus(QStringLiteral("剪贴板中没有文本"));
        return;
    }
    // Hex text in the hex columns goes in as its bytes; any other text, and all text in the
    // character column, as its code page 936 bytes.
    std::vector<uint8_t> bytes;
    const bool asText = DataGrid->Col() == ColsPerRow + 1;
    std::optional<std::vector<uint8_t>> hex;
    if (!asText)
        hex = memsearch::ParseHex(text.toStdString());
    if (hex) {
        bytes = std::move(*hex);
    } else {
        const QByteArray raw = ToGbk(text);
        bytes.assign(raw.begin(), raw.end());
    }
    const int a = CurrentAddress();
    const memsearch::PasteFit fit = memsearch::FitPaste(a, int(bytes.size()), MemorySize);
    ChangeImage(memedit::ChangeKind::Paste, a, {bytes.data(), size_t(fit.kept)});
    SelectBytes(a, fit.kept);
    ShowStatus(QStringLiteral("已粘贴 %1 字节 ").arg(fit.kept) + HexRange(a, fit.kept));
    if (fit.dropped > 0)
        prompts().message(MsgKind::Warning,
                          QStringLiteral("粘贴到 7FFFH 为止，后面的 %1 字节超出存储器，没有粘贴。").arg(fit.dropped));
}

void MemoryEditor::findClicked()
{
    find_->patternEdit->selectAll();
    find_->patternEdit->setFocus();
    if (prompts().execModal(*find_) != QDialog::Accepted)
        return;
    FFindPattern = find_->Pattern;
    UpdateActions();
    FindFrom(CurrentAddress(), true);
}

void MemoryEditor::findAgain(bool forward)
{
    // F3 before any find asks what to look for
    if (FFindPattern.empty()) {
        findClicked();
        return;
    }
    const int a = CurrentAddress();
    FindFrom(forward ? a + 1 : a - 1, forward);
}

void MemoryEditor::FindFrom(int from, bool forward)
{
    const int n = int(FFindPattern.size());
    QString what = find_->textButton->isChecked() ? "\"" + find_->patternEdit->text() + "\""
                                                   : QString::fromLatin1(memsearch::HexText(FFindPattern));
    const memsearch::Found f = memsearch::Find(memory_.bytes, FFindPattern, from, forward);
    if (f.address < 0) {
        ShowStatus();
        prompts().message(MsgKind::Information, QStringLiteral("找不到 ") + what);
        return;
    }
    SelectBytes(f.address, n);
    QString note = QStringLiteral("找到 ") + what + QStringLiteral(" 于 ") + HexRange(f.address, n);
    if (f.wrapped)
        note += forward ? QStringLiteral("（已到末尾，从 0000H 起找到）") : QStringLiteral("（已到开头，从 7FFFH 起找到）");
    ShowStatus(note);
}

void MemoryEditor::compareClicked()
{
    // Into a scratch image of its own: a comparison never changes the editor's image.
    std::vector<uint8_t> box(MemorySize);
    const bool whole = readBox && readBox(std::span<uint8_t, MemorySize>(box.data(), MemorySize));
    if (!whole) {
        FCompared = false;
        FBoxImage.clear();
        UpdateActions();
        DataGridRepaint();
        ShowStatus();
        prompts().message(MsgKind::Error, QStringLiteral("与实验仪比较失败：实验仪的存储器没有完整上载（未连接或连接已断开），"
                                                         "没有标出差异。"));
        return;
    }
    FBoxImage = std::move(box);
    FCompared = true;
    UpdateActions();
    DataGridRepaint();
    const int count = memsearch::CountDifferences(memory_.bytes, FBoxImage);
    if (count == 0) {
        ShowStatus(QStringLiteral("与实验仪比较：完全相同"));
        return;
    }
    const int first = memsearch::NextDifference(memory_.bytes, FBoxImage, CurrentAddress() - 1, true);
    const memgrid::Cell cell = memgrid::CellOf(first, ColsPerRow);
    DataGrid->MoveCurrent(cell.col, cell.row);
    ShowStatus(QStringLiteral("与实验仪比较：%1 字节不同").arg(count));
}

void MemoryEditor::stepDifference(bool forward)
{
    if (!FCompared)
        return;
    const int a = memsearch::NextDifference(memory_.bytes, FBoxImage, CurrentAddress(), forward);
    if (a < 0) {
        ShowStatus(QStringLiteral("与实验仪没有差异"));
        return;
    }
    const memgrid::Cell cell = memgrid::CellOf(a, ColsPerRow);
    DataGrid->MoveCurrent(cell.col, cell.row);
    const int count = memsearch::CountDifferences(memory_.bytes, FBoxImage);
    const int index = memsearch::CountDifferences({memory_.bytes, size_t(a) + 1}, {FBoxImage.data(), size_t(a) + 1});
    ShowStatus(QStringLiteral("差异 %1/%2，实验仪为 %3H").arg(index).arg(count).arg(QString::fromLatin1(memgrid::HexPair(FBoxImage[size_t(a)]))));
}
