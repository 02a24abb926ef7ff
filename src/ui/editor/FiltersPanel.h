#pragma once

#include "filters/Filter.h"

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>

#include <optional>

class QListWidget;
class QSplitter;

namespace lumetra {

class EditSession;
class PictureView;
class Prompter;
class Session;

// The filter lists of the Edit sub-tab: categories (ListBox1), the filters of the chosen category
// (ListBox2) and one row per parameter of the chosen filter (ListBox3), with a handle on the picture
// for each point parameter. Choosing a filter applies it at once and records a snapshot; moving a
// parameter applies it again without one. Every run starts from the picture as loaded, and runs on a
// worker thread: the window stays live while a large picture is filtered.
class FiltersPanel : public QWidget {
    Q_OBJECT
public:
    FiltersPanel(Session& session, EditSession& edit, PictureView* view, Prompter& prompter,
                 QWidget* parent = nullptr);

    // Fills ListBox1 with the categories, each behind two blanks, in alphabetical order.
    void fillCategories();
    void ListBox1Click();
    void ListBox2Click();
    // ApplyFilter: runs the chosen filter on Image2 (and Image3 as "Target") into Image1.
    void ApplyFilter();
    // Whether a run (for a choice or a parameter change) is still going; tests wait for it.
    bool busy() const { return running_ || pending_; }
    // Undo came while a run was under way: its result is dropped. True when that run was a choice
    // whose snapshot is not recorded yet.
    bool dropRuns();
    // The value a float parameter's row shows.
    double rowValue(int param) const;

    // Layout1's height, within what the lists above it leave.
    void setLayout1Height(int height);

    QListWidget* ListBox1 = nullptr;
    QListWidget* ListBox2 = nullptr;
    QWidget* Layout1 = nullptr; // holds ListBox3 below the two lists
    QListWidget* ListBox3 = nullptr;
    QSplitter* Splitter5 = nullptr;      // between the two lists and Layout1
    std::optional<Filter> currentFilter; // `Filter`: the filter chosen last
    FilterDescription Rec;               // its description

Q_SIGNALS:
    // Image1 holds a new picture.
    void pictureChanged();

private:
    void addFloatRow(int index, const FilterParam& param);
    void addColorRow(int index, const FilterParam& param);
    void addPointHandle(int index, const FilterParam& param);
    void fadeIn(QWidget* row, int position);
    void clearRowsAndHandles();
    // Re-runs the filter off the UI thread after a parameter change; changes that come in while a
    // run is going are merged into the next run.
    void requestApply();
    void startRun();
    void finishRun();
    // The filter on pictures of the size the view shows, for an immediate answer while dragging.
    void showPreview();
    bool previewReady() const;

    Session& session_;
    EditSession& edit_;
    PictureView* view_;
    Prompter& prompter_;
    QFutureWatcher<QImage> watcher_;
    QImage previewInput_;  // Image2 at display size
    QImage previewTarget_; // Image3 at display size
    qint64 previewKey_ = 0;
    QSize previewSize_;
    bool running_ = false;
    bool pending_ = false;
    bool snapshotWanted_ = false; // a filter was chosen: its first result is recorded
    bool runRecords_ = false;     // the run under way is that first result
    qint64 runInputKey_ = 0;      // Image2 as the run under way read it
    bool discarding_ = false;     // the run under way was overtaken by Undo
};

} // namespace lumetra
