#pragma once
// The library page's table parts, found by their object names.

#include "pages/library/library_model.h"
#include "pages/library/library_page.h"
#include "pages/library/library_view.h"

#include <QAbstractItemModel>

inline LibraryModel* library_model_of(const LibraryPage* page)
{
    return page ? dynamic_cast<LibraryModel*>(page->findChild<QAbstractItemModel*>("library_model")) : nullptr;
}

inline LibraryView* library_view_of(const LibraryPage* page)
{
    return page ? page->findChild<LibraryView*>("library_view") : nullptr;
}
