#include "ui/memory/memory_editor.h"

#include "drawing/fonts.h"
#include "widgets/prompts.h"
#include "files/save_file.h"
#include "ui/memory/byte_edit_dialog.h"
#include "ui/memory/fill_move_dialog.h"
#include "model/memory/block_ops.h"
#include "files/data_file.h"
#include "ui/memory/grid_view.h"
#include "model/memory/memory_image.h"
#include "files/rom_formats.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>


namespace {

const QColor clBtnFace(0xF0, 0xF0, 0xF0);
const QColor clWindow(0xFF, 0xFF, 0xFF);
const QColor clBlack(0, 0, 0);
const QColor clRed(0xFF, 0, 0);
const QColor clBlue(0, 0, 0xFF);

constexpr int GridFontPixels = 14;

QString HexText(int value, int digits)
{
    return QStringLiteral("%1H").arg(value, digits, 16, QLatin1Char('0')).toUpper();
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

    gridMenu = new QMenu(this);
    gridMenu->setObjectName(QStringLiteral("gridMenu"));
    Change = gridMenu->addAction(QStringLiteral("修改"), this, [this] { editByteClicked(); });
    goToAddressAction = gridMenu->addAction(QStringLiteral("转到地址"), this, [this] { goToAddressClicked(); });
    gridMenu->addSeparator();
    blockMenu = gridMenu->addMenu(QStringLiteral("块操作"));
    fillBlockAction = blockMenu->addAction(QStringLiteral("填充"), this, [this] { fillBlockClicked(); });
    moveBlockAction = blockMenu->addAction(QStringLiteral("移动"), this, [this] { moveBlockClicked(); });
    readDataFileAction = blockMenu->addAction(QStringLiteral("读文件"), this, [this] { readDataFileClicked(); });
    writeDataFileAction = blockMenu->addAction(QStringLiteral("写文件"), this, [this] { writeDataFileClicked(); });
    exportRomAction = gridMenu->addAction(QStringLiteral("导出..."), this, [this] { exportRomClicked(); });
    importRomAction = gridMenu->addAction(QStringLiteral("导入..."), this, [this] { importRomClicked(); });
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

    resetEditor();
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
    if (address >= 0 && address < MemorySize)
        memory_.bytes[address] = value;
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
    p.drawPixmap(left, top, CellPicture(GetByte(address), red, r == CurRow && currentCell, dpr));
}

const QPixmap& MemoryEditor::CellPicture(uint8_t value, bool red, bool current, qreal dpr)
{
    if (dpr != FCellPictureRatio) {
        for (auto& byBackground : FCellPictures)
            for (auto& byInk : byBackground)
                for (QPixmap& pm : byInk)
                    pm = QPixmap();
        FCellPictureRatio = dpr;
    }
    QPixmap& pm = FCellPictures[current][red][value];
    if (pm.isNull()) {
        const int w = DataGrid->ColWidth(1), h = DataGrid->DefaultRowHeight();
        pm = QPixmap(QSize(w, h) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(clBtnFace);
        QPainter p(&pm);
        if (current)
            p.fillRect(QRect(0, 1, w, h - 1), clWindow);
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

void MemoryEditor::ShowStatus()
{
    const int a = CurrentAddress();
    statusLine->showMessage(QString::fromLatin1(memgrid::StatusText(a, GetByte(a))));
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
    DataGrid->MouseToCell(event->position().toPoint(), c, r);
    AnchorCol = EndCol = c;
    AnchorRow = EndRow = r;
    DataGridRepaint();
}

void MemoryEditor::gridMouseMoved(QMouseEvent* event)
{
    if (!LeftAlone(event->buttons(), event->modifiers()))
        return;
    int c, r;
    DataGrid->MouseToCell(event->position().toPoint(), c, r);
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
    DataGrid->MouseToCell(event->position().toPoint(), c, r);
    EndCol = c;
    EndRow = r;
    DataGridRepaint();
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
        SetByte(a, byteEdit_->NewValue);
        DataGridRepaint();
        ShowStatus();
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
    if (prompts().execModal(*fillMove_) == QDialog::Accepted)
        memops::FillBlock(memory_.bytes, MemorySize, fillMove_->StartAddr, fillMove_->EndAddr, fillMove_->FillValue,
                          memops::FillKind(fillMove_->FillKind));
    DrawAsByte();
}

void MemoryEditor::moveBlockClicked()
{
    fillMove_->FillValue = GetByte(CurrentAddress());
    fillMove_->StartAddr = CellAddress(AnchorRow, AnchorCol);
    fillMove_->EndAddr = CellAddress(EndRow, EndCol);
    fillMove_->Purpose = FillMoveDialog::puMove;
    if (prompts().execModal(*fillMove_) == QDialog::Accepted)
        memops::MoveBlock(memory_.bytes, MemorySize, fillMove_->StartAddr, fillMove_->EndAddr, fillMove_->TargetAddr);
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
    const FileResult r = ReadDataFile(name, memory_.bytes, MemorySize);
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
    if (!SaveWholeFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size()))
        prompts().message(MsgKind::Error, "Unable to write file \"" + name + "\".");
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
    for (int a = 0; a < length; ++a)
        if (r.image.given[size_t(a)])
            memory_.bytes[start + a] = r.image.data[size_t(a)];
    DrawAsByte();
}
