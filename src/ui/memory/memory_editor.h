#pragma once
#include "drawing/glyph_cache.h"
#include "files/rom_formats.h"
#include "model/memory/memory_document.h"
#include "model/memory/memory_grid.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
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

// The memory editor: a view of a MemoryDocument as a hexadecimal dump, key entry of single
// bytes, a block selection by mouse, and the block operations, data files and ROM images on its
// pop-up menu; undo and redo, copy and paste, find, and a comparison with the box's memory.
// Every change it makes goes through the document, and it shows every change the document
// tells of, wherever it came from (an upload, another view).
class MemoryEditor : public QWidget {
    Q_OBJECT
public:
    explicit MemoryEditor(MemoryDocument& document, QWidget* parent = nullptr);
    ~MemoryEditor() override;

    // The pop-up menu's commands (each also on its keys where it has some).
    enum class Command {
        Change,             // "修改"
        GoToAddress,        // "转到地址"
        Undo,               // "撤销"
        Redo,               // "重做"
        Copy,               // "复制"
        Paste,              // "粘贴"
        Find,               // "查找..."
        FindNext,           // "查找下一个"
        FindPrevious,       // "查找上一个"
        Fill,               // "填充"
        Move,               // "移动"
        ReadFile,           // "读文件"
        WriteFile,          // "写文件"
        Export,             // "导出..."
        Import,             // "导入..."
        Compare,            // "与实验仪比较"
        NextDifference,     // "下一处差异"
        PreviousDifference, // "上一处差异"
        Columns4,
        Columns8,
        Columns16,
    };
    QAction* action(Command command) const { return actions_[size_t(command)]; }
    QMenu* menu() const { return menu_; }
    GridView* grid() const { return grid_; }
    // The status line's text.
    QString statusText() const;

    // The dialogs of the pop-up menu: one byte, and fill / move / go to an address.
    ByteEditDialog* byteEditDialog() const { return byteEdit_.get(); }
    FillMoveDialog* fillMoveDialog() const { return fillMove_.get(); }
    FindDialog* findDialog() const { return find_.get(); }
    // Where the data-file and ROM-image dialogs open until the user picks a file elsewhere.
    void setDataFolder(const QString& folder) { dataFolder_ = folder; }

    // The comparison with the box: "与实验仪比较" calls the request (the program sets it); the
    // box's memory comes back through compareArrived, or compareFailed when it did not arrive
    // whole (quietly where the reason was already said, e.g. the port went away). Without a
    // request nothing is read.
    void setCompareRequest(std::function<void()> request) { compareRequest_ = std::move(request); }
    void compareArrived(std::span<const uint8_t, MemorySize> box);
    void compareFailed(bool sayWhy = true);

    // The current byte (the highlighted data cell), the block selection as addresses, lowest
    // first (may reach outside the image), and bytes per row.
    int currentAddress() const;
    memgrid::Range selection() const;
    int columns() const { return cols_; }
    // Makes address..address+length-1 the block selection and its first byte the current one,
    // scrolled into view.
    void selectBytes(int address, int length);
    // Whether a typed entry is pending in a cell.
    bool editing() const { return editing_; }
    // What a cell shows, as it is drawn: address, two hex digits (or the pending entry), or
    // the row's characters.
    QString cellText(int col, int row) const;
    // The font every cell is drawn in, and S, its size in points, which sets the column widths.
    QFont gridFont() const;
    int fontPoints() const { return points_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What the document told: the grid, the actions and the status line shown anew.
    void documentChanged(const MemoryChange& change);
    uint8_t byteAt(int address) const { return document_.byteAt(address); }
    void setByte(int address, uint8_t value);
    int cellAddress(int row, int col) const { return memgrid::CellAddress(row, col, cols_); }
    void resetEditor();
    void drawAsByte();
    void initGrid();
    void repaintGrid();
    void commitEdit();
    // The status line: the current byte as it is now, and a note on what just happened.
    void showStatus(const QString& note = {});
    // The image copied into the scratch buffer, for an operation to work on before it goes
    // into the document.
    uint8_t* scratch();
    void updateActions();
    void moveTo(int address);
    // The find itself, from a byte on; the match selected, a wrap or a miss told.
    void findFrom(int from, bool forward);
    void drawGridCell(QPainter& p, int col, int row, const QRect& rect);
    void drawHeaderCell(QPainter& p, int col, const QRect& rect);
    // The cell under the mouse for the block selection; in the character column, the data cell
    // of the byte under the pointer (true then), so a drag over text selects that text.
    bool pointerCell(QMouseEvent* event, int& col, int& row) const;
    // The block that export and import work on: the selection when it covers more than one
    // byte of the image, else all of it.
    void chosenBlock(int& start, int& length) const;
    // The chosen block and the ROM image file the user names for it (save: the export dialog,
    // else the import dialog); nullopt when cancelled or when the name chooses no format (said
    // in an error box).
    std::optional<rom::Format> askRomFile(bool save, int& start, int& length, QString& name);

    // Handlers, named after the control and event.
    bool gridCellSelected(int col, int row);
    void gridClicked();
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

    MemoryDocument& document_;
    int listener_ = 0;
    QStatusBar* statusLine_ = nullptr;
    GridView* grid_ = nullptr;
    QMenu* menu_ = nullptr;
    std::array<QAction*, size_t(Command::Columns16) + 1> actions_{};
    std::function<void()> compareRequest_;

    // The view's state: the current cell, the bytes per row, a pending key entry and the block
    // selection's anchor and end cells.
    int curRow_ = 0;
    int curCol_ = 0;
    int cols_ = 16;
    bool editing_ = false;
    QString editText_;
    int editLen_ = 0;
    int editCol_ = 0, editRow_ = 0;
    int anchorCol_ = 0, endCol_ = 0, anchorRow_ = 0, endRow_ = 0;

    int points_ = 11;
    int charWidth_ = 7;
    GlyphCache glyphs_;
    // A data cell whole (background and two digits) for each byte, ink and background, made on
    // first use: one copy per cell instead of a fill and two blended glyphs.
    enum CellBackground { cbFace, cbCurrent, cbDiffers, cbChanged, cbCount };
    const QPixmap& cellPicture(uint8_t value, bool red, CellBackground background, qreal dpr);
    QPixmap cellPictures_[cbCount][2][256];
    qreal cellPictureRatio_ = 1.0;
    QString dataFolder_; // where the file dialogs open (the program file's folder at first)
    std::unique_ptr<ByteEditDialog> byteEdit_;
    std::unique_ptr<FillMoveDialog> fillMove_;
    std::unique_ptr<FindDialog> find_;

    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> findPattern_; // the last pattern found, for F3 and Shift+F3
};
