#pragma once
#include "drawing/glyph_cache.h"
#include "model/memory/memory_grid.h"
#include "files/rom_formats.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QMouseEvent;
class QPainter;
class QStatusBar;
class ByteEditDialog;
class FillMoveDialog;
class GridView;
struct MemoryImage;

// The memory editor: the 32 KB image as a hexadecimal dump, key entry of single bytes, a block
// selection by mouse, and the block operations, data files and ROM images on its pop-up menu.
class MemoryEditor : public QWidget {
    Q_OBJECT
public:
    // Shows and edits `memory`.
    explicit MemoryEditor(MemoryImage& memory, QWidget* parent = nullptr);
    ~MemoryEditor() override;

    // The dialogs of the pop-up menu: one byte, and fill / move / go to an address.
    ByteEditDialog* byteEditDialog() const { return byteEdit_.get(); }
    FillMoveDialog* fillMoveDialog() const { return fillMove_.get(); }
    // Where the data-file and ROM-image dialogs open until the user picks a file elsewhere.
    void setDataFolder(const QString& folder) { FDataFolder = folder; }

    QStatusBar* statusLine = nullptr;
    QWidget* HostPanel = nullptr;
    GridView* DataGrid = nullptr;
    QMenu* gridMenu = nullptr;
    QAction* Change = nullptr;
    QAction* goToAddressAction = nullptr;
    QMenu* blockMenu = nullptr;
    QAction* fillBlockAction = nullptr;
    QAction* moveBlockAction = nullptr;
    QAction* readDataFileAction = nullptr;
    QAction* writeDataFileAction = nullptr;
    QAction* exportRomAction = nullptr; // "导出..."
    QAction* importRomAction = nullptr; // "导入..."
    QMenu* columnsMenu = nullptr;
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
    void resetEditor();
    void drawGridCell(QPainter& p, int col, int row, const QRect& rect);
    bool gridCellSelected(int col, int row);
    void gridClicked();
    void gridDoubleClicked();
    void gridKeyTyped(QChar key);
    void gridMousePressed(QMouseEvent* event);
    void gridMouseMoved(QMouseEvent* event);
    void gridMouseReleased(QMouseEvent* event);
    void prepareGridMenu();
    void columnsChosen(int cols);
    void editByteClicked();
    void goToAddressClicked();
    void fillBlockClicked();
    void moveBlockClicked();
    void readDataFileClicked();
    void writeDataFileClicked();
    void exportRomClicked();
    void importRomClicked();

    // What a cell shows, as it is drawn: address, two hex digits (or the pending entry), or
    // the row's characters.
    QString CellText(int col, int row) const;

    // The font every cell is drawn in, and S, its size in points, which sets the column widths.
    QFont GridFont() const;
    int FontPoints() const { return FPoints; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    MemoryImage& memory_;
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
    GlyphCache FGlyphs;
    // A data cell whole (background and two digits) for each byte, ink and background, made on
    // first use: one copy per cell instead of a fill and two blended glyphs.
    const QPixmap& CellPicture(uint8_t value, bool red, bool current, qreal dpr);
    QPixmap FCellPictures[2][2][256];
    qreal FCellPictureRatio = 1.0;
    QString FDataFolder; // where the file dialogs open (the program file's folder at first)
    std::unique_ptr<ByteEditDialog> byteEdit_;
    std::unique_ptr<FillMoveDialog> fillMove_;
};
