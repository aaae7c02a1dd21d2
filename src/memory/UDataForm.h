#pragma once
#include "memory/glyph_cache.h"
#include "memory/memory_grid.h"
#include "memory/rom_formats.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QAction;
class QMenu;
class QMouseEvent;
class QPainter;
class QStatusBar;
class TDrawGrid;

// The memory editor: the 32 KB image as a hexadecimal dump, key entry of single bytes, a block
// selection by mouse, and the block operations, data files and ROM images on its pop-up menu.
class TDataBase : public QWidget {
    Q_OBJECT
public:
    explicit TDataBase(QWidget* parent = nullptr);

    QStatusBar* StatusBar1 = nullptr;
    QWidget* HostPanel = nullptr;
    TDrawGrid* DataGrid = nullptr;
    QMenu* DmpMenu = nullptr;
    QAction* Change = nullptr;
    QAction* GoAddr = nullptr;
    QMenu* Block1 = nullptr;
    QAction* BlockClear = nullptr;
    QAction* BlockMove = nullptr;
    QAction* BlockRead = nullptr;
    QAction* BlockWrite = nullptr;
    QAction* Export1 = nullptr; // "导出..."
    QAction* Import1 = nullptr; // "导入..."
    QMenu* Cols1 = nullptr;
    QAction* GridCol4 = nullptr;
    QAction* GridCol8 = nullptr;
    QAction* GridCol16 = nullptr;

    // For the other views: after the image changed wholesale (an upload, a block operation).
    void DrawAsByte();
    void DataGridInit();
    void DataGridRepaint();

    // The current byte (the highlighted data cell) and its address.
    int32_t CurRow = 0;
    int32_t CurCol = 0;
    int CurrentAddress() const;
    // The block selection as addresses, lowest first (may reach outside the image).
    memgrid::Range Selection() const;
    int32_t ColsPerRow = 0;
    int32_t ImageSize = 0;
    bool Editing = false;
    QString EditText;
    int32_t EditLen = 0;
    int32_t EditCol = 0, EditRow = 0;
    int32_t AnchorCol = 0, EndCol = 0, AnchorRow = 0, EndRow = 0;

    // Handlers, named after the control and event.
    void FormCreate();
    void DataGridDrawCell(QPainter& p, int col, int row, const QRect& rect);
    bool DataGridSelectCell(int col, int row);
    void DataGridClick();
    void DataGridDblClick();
    void DataGridKeyPress(QChar key);
    void DataGridMouseDown(QMouseEvent* event);
    void DataGridMouseMove(QMouseEvent* event);
    void DataGridMouseUp(QMouseEvent* event);
    void DmpMenuPopup();
    void GridCol16Click(int cols);
    void ChangeClick();
    void GoAddrClick();
    void BlockFillClick();
    void BlockMoveClick();
    void BlockReadClick();
    void BlockWriteClick();
    void ExportClick();
    void ImportClick();

    // What a cell shows, as it is drawn: address, two hex digits (or the pending entry), or
    // the row's characters.
    QString CellText(int col, int row) const;

    // The font every cell is drawn in, and S, its size in points, which sets the column widths.
    QFont GridFont() const;
    int FontPoints() const { return FPoints; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    uint8_t GetByte(int address) const;
    void SetByte(int address, uint8_t value);
    int CellAddress(int row, int col) const { return memgrid::CellAddress(row, col, ColsPerRow); }
    void CommitEdit();
    void ShowStatus();
    // The block that export and import work on: the selection when it covers more than one
    // byte of the image, else all of it.
    void ChosenBlock(int& start, int& length) const;
    // The chosen block and the ROM image file the user names for it (save: the export dialog,
    // else the import dialog); nullopt when cancelled or when the name chooses no format (said
    // in an error box).
    std::optional<rom::Format> AskRomFile(bool save, int& start, int& length, QString& name);

    int FPoints = 11;
    int FCharWidth = 7;
    TGlyphCache FGlyphs;
    // A data cell whole (background and two digits) for each byte, ink and background, made on
    // first use: one copy per cell instead of a fill and two blended glyphs.
    const QPixmap& CellPicture(uint8_t value, bool red, bool current, qreal dpr);
    QPixmap FCellPictures[2][2][256];
    qreal FCellPictureRatio = 1.0;
    QString FDataFolder; // where the file dialogs open
};

extern TDataBase* DataBase;
