#pragma once
// The Add Vinyl page: a whole album at once.

#include <QWidget>

class VinylApp;

class AddVinylPage : public QWidget {
public:
    AddVinylPage(VinylApp& app, QWidget* parent);

private:
    VinylApp& app_;
};
