#include "widgets/gbk_name_edit.h"

#include "files/gbk.h"

#include <algorithm>

GbkNameEdit::GbkNameEdit(int maxBytes, QWidget* parent) : QLineEdit(parent), maxBytes_(maxBytes)
{
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (maxBytes_ <= 0 || GbkLength(t) <= maxBytes_)
            accepted_ = t;
    });
    connect(this, &QLineEdit::textEdited, this, &GbkNameEdit::onTextEdited);
}

void GbkNameEdit::onTextEdited(const QString& text)
{
    if (maxBytes_ <= 0 || GbkLength(text) <= maxBytes_)
        return;
    // Find what the edit inserted: the text between the common head and tail of old and new.
    const QString& old = accepted_;
    int head = 0;
    while (head < old.size() && head < text.size() && old[head] == text[head])
        ++head;
    int tail = 0;
    while (tail < old.size() - head && tail < text.size() - head &&
           old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    const QString kept = text.left(head) + text.right(tail);
    const QString inserted = text.mid(head, text.size() - head - tail);
    const int room = std::max(0, maxBytes_ - GbkLength(kept));
    const QString fitted = TruncateToGbk(inserted, room);
    QString result = text.left(head) + fitted + text.right(tail);
    if (GbkLength(result) > maxBytes_) // the kept text alone is too long: keep the old text
        result = old;
    setText(result);
    setCursorPosition(result == old ? head : head + int(fitted.size()));
}
