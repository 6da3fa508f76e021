#pragma once
// The Settings page: language, theme, database transfer, software updates.

#include <QWidget>

class VinylApp;

class SettingsPage : public QWidget {
public:
    SettingsPage(VinylApp& app, QWidget* parent);

private:
    VinylApp& app_;
};
