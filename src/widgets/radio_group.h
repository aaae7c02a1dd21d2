#pragma once
class QButtonGroup;

// Checks the button with id `item`, or, for an id the group does not hold, none at all: an
// exclusive group never lets its last checked button go, so that is lifted for the moment.
void SelectRadioItem(QButtonGroup& group, int item);
