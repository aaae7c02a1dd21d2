#pragma once
#include "drawing/glyph_cache.h"
#include "model/memory/edit_history.h"
#include "model/memory/memory_grid.h"
#include "model/memory/memory_image.h"
#include "files/rom_formats.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QAction;
class QMenu;
class QMouseEvent;
class QPainter;
class QStatusBar;
class ByteEditDialog;
class FillMoveDialog;
class FindDialog;
class GridView;

// The memory editor: the 32 KB image as a hexadecimal dump, key entry of single bytes, a block
// selection by mouse, and the block operations, data files and ROM images on its pop-up menu;
// undo and redo, copy and paste, find, and a comparison with the box's memory.
class MemoryEditor : public QWidget {
    Q_OBJECT
public:
    // Shows and edits `memory`.
    explicit MemoryEditor(MemoryImage& memory, QWidget* parent = nullptr);
    ~MemoryEditor() override;

    // The dialogs of the pop-up menu: one byte, and fill / move / go to an address.
    ByteEditDialog* byteEditDialog() const { return byteEdit_.get(); }
    FillMoveDialog* fillMoveDialog() const { return fillMove_.get(); }
    FindDialog* findDialog() const { return find_.get(); }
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
    QAction* undoAction = nullptr;      // "撤销"
    QAction* redoAction = nullptr;      // "重做"
    QAction* copyAction = nullptr;      // "复制"
    QAction* pasteAction = nullptr;     // "粘贴"
    QAction* findAction = nullptr;      // "查找..."
    QAction* findNextAction = nullptr;  // "查找下一个"
    QAction* findPreviousAction = nullptr;  // "查找上一个"
    QAction* compareAction = nullptr;       // "与实验仪比较"
    QAction* nextDifferenceAction = nullptr;     // "下一处差异"
    QAction* previousDifferenceAction = nullptr; // "上一处差异"
    QMenu* columnsMenu = nullptr;
    QAction* GridCol4 = nullptr;
    QAction* GridCol8 = nullptr;
    QAction* GridCol16 = nullptr;

    // Reads the box's whole memory into the span given; true when all of it arrived. The
    // program sets it (for the comparison); nothing is read while it is unset.
    using BoxRead = std::function<bool(std::span<uint8_t, MemorySize>)>;
    BoxRead readBox;
    // The upload: read fills a scratch image, and only a whole upload replaces the image, as one
    // undo step ("上载存储器"). True when it was whole.
    bool takeUpload(const BoxRead& read);
    // After a whole download: the box holds the image as it is now.
    void memoryDownloaded();

    // Every change of the image goes through here: bytes written from address on (clipped to
    // the image), what they overwrite kept for undo, then the grid and status line shown anew.
    memedit::Step ChangeImage(memedit::ChangeKind kind, int address, std::span<const uint8_t> bytes);
    memedit::EditHistory& history() { return history_; }

    // Comparison with the box: whether one is shown, and the box's memory as it was read.
    bool Compared() const { return FCompared; }
    const std::vector<uint8_t>& BoxImage() const { return FBoxImage; }
    // Whether a byte differs from the box (after a comparison) or changed here since the last
    // upload or download, as the grid marks it.
    bool DiffersFromBox(int address) const;
    bool ChangedSinceTransfer(int address) const;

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
    void undoClicked();
    void redoClicked();
    void copyClicked();
    void pasteClicked();
    void findClicked();
    void findAgain(bool forward);
    void compareClicked();
    void stepDifference(bool forward);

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
    // The status line: the current byte as it is now, and a note on what just happened.
    void ShowStatus(const QString& note = {});
    // The image copied into the scratch buffer, for an operation to work on before ChangeImage.
    uint8_t* Scratch();
    // Makes address..address+length-1 the block selection and its first byte the current one,
    // scrolled into view.
    void SelectBytes(int address, int length);
    void UpdateActions();
    // The find itself, from a byte on; the match selected, a wrap or a miss told.
    void FindFrom(int from, bool forward);
    void drawHeaderCell(QPainter& p, int col, const QRect& rect);
    // The cell under the mouse for the block selection; in the character column, the data cell
    // of the byte under the pointer (true then), so a drag over text selects that text.
    bool PointerCell(QMouseEvent* event, int& col, int& row) const;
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
    enum CellBackground { cbFace, cbCurrent, cbDiffers, cbChanged, cbCount };
    const QPixmap& CellPicture(uint8_t value, bool red, CellBackground background, qreal dpr);
    QPixmap FCellPictures[cbCount][2][256];
    qreal FCellPictureRatio = 1.0;
    QString FDataFolder; // where the file dialogs open (the program file's folder at first)
    std::unique_ptr<ByteEditDialog> byteEdit_;
    std::unique_ptr<FillMoveDialog> fillMove_;
    std::unique_ptr<FindDialog> find_;

    memedit::EditHistory history_;
    std::vector<uint8_t> FScratch;
    std::vector<uint8_t> FFindPattern; // the last pattern found, for F3 and Shift+F3
    bool FCompared = false;
    std::vector<uint8_t> FBoxImage;   // the box's memory at the last comparison
    bool FTransferred = false;
    std::vector<uint8_t> FTransferImage; // the image at the last upload or download
};
