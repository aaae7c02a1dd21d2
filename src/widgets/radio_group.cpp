/*
 * Checks a group's button by id, or clears every button for an unknown id by briefly lifting
 * exclusivity.
 */
#include "widgets/radio_group.h"

#include <QAbstractButton>
#include <QButtonGroup>

void SelectRadioItem(QButtonGroup& group, int item)
{
    if (QAbstractButton* b = group.button(item)) {
        b->setChecked(true);
        return;
    }
    const bool exclusive = group.exclusive();
    group.setExclusive(false);
    for (QAbstractButton* b : group.buttons())
        b->setChecked(false);
    group.setExclusive(exclusive);
}
