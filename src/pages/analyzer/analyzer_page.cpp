#include "pages/analyzer/analyzer_page.h"

#include "app/vinyl_app.h"

#include <QVBoxLayout>

void VinylApp::show_analyzer()
{
    set_active("analyzer");
    heading("BPM Analyzer", "Analyze audio from a compatible mixer or audio interface");
    place_page(new AnalyzerPage(*this, main));
}

AnalyzerPage::AnalyzerPage(VinylApp& app, QWidget* parent) : QWidget(parent), app_(app)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
}
