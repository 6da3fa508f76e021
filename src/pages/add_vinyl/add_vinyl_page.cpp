#include "pages/add_vinyl/add_vinyl_page.h"

#include "app/vinyl_app.h"

#include <QVBoxLayout>

void VinylApp::show_add_vinyl()
{
    set_active("vinyl");
    heading("Add Vinyl", "Enter album information once, then add each track below.");
    place_page(new AddVinylPage(*this, main));
}

AddVinylPage::AddVinylPage(VinylApp& app, QWidget* parent) : QWidget(parent), app_(app)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
}
