#pragma once
// The parts of a track chooser in a test window, found by their object names.

#include "analysis/tempo_choice.h"
#include "pages/analyzer/track_chooser_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTableView>

inline QTableView* chooser_list(const QWidget* dialog)
{
    return dialog->findChild<QTableView*>("chooser_tracks");
}

inline TrackChooserModel* chooser_model(const QWidget* dialog)
{
    return dynamic_cast<TrackChooserModel*>(chooser_list(dialog)->model());
}

inline QLineEdit* chooser_query(const QWidget* dialog)
{
    return dialog->findChild<QLineEdit*>("chooser_query");
}

// "chooser_count", "chooser_reason".
inline QLabel* chooser_label(const QWidget* dialog, const char* name)
{
    return dialog->findChild<QLabel*>(name);
}

// "chooser_open", "chooser_cancel".
inline QFrame* chooser_button(const QWidget* dialog, const char* name)
{
    return dialog->findChild<QFrame*>(name);
}

inline QFrame* reading_segment(const QWidget* dialog, tempo_choice::Reading reading)
{
    return dialog->findChild<QFrame*>(QStringLiteral("reading_") + QString::number(static_cast<int>(reading)));
}
