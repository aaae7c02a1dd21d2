#pragma once
// A line edit whose text never exceeds a number of GBK bytes: typing past the limit is refused,
// a paste keeps only what fits, and a two-byte character is never cut in half.
#include <QLineEdit>

class GbkNameEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit GbkNameEdit(int maxBytes, QWidget* parent = nullptr);
    int maxBytes() const { return FMaxBytes; }
    void setMaxBytes(int maxBytes) { FMaxBytes = maxBytes; }

private:
    void onTextEdited(const QString& text);
    int FMaxBytes;      // 0 = no limit
    QString FAccepted;  // the text before the edit being checked
};
