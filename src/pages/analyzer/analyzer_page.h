#pragma once
// The BPM analyzer page.

#include <QWidget>

class VinylApp;

class AnalyzerPage : public QWidget {
public:
    AnalyzerPage(VinylApp& app, QWidget* parent);

private:
    VinylApp& app_;
};
