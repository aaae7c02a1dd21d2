#pragma once
// A line edit whose text never exceeds a number of GBK bytes: typing past the limit is refused,
// a paste keeps only what fits, and a two-byte character is never cut in half.
#include <QLineEdit>

class GbkNameEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit GbkNameEdit(int maxBytes, QWidget* parent = nullptr);
    int maxBytes() const { return maxBytes_; }
    void setMaxBytes(int maxBytes) { maxBytes_ = maxBytes; }

private:
    void onTextEdited(const QString& text);
    int maxBytes_;      // 0 = no limit
    QString accepted_;  // the text before the edit being checked
};
