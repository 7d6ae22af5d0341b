// The driver settings dialog: the form's tiles moved into a tree of collapsible categories that
// the main window hosts, every input bound to a preference item, and the change signal.
#ifndef QF_COMPOSER_DIALOGS_CONFIG_H
#define QF_COMPOSER_DIALOGS_CONFIG_H

#include <QDialog>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class ScrollEater;
class config_store;
class prefs_class;
class printjob;
class Ui_config;
struct config_data;

// Registers the dialog's pictures (and the forms' resources); the dialog does so itself.
void qf_config_init_resources();

class config : public QDialog {
    Q_OBJECT
public:
    // Builds the dialog for the store and puts its category tree into the container's layout;
    // havePrintJob: the composer works on a print job from the print system.
    config(prefs_class *prefs, printjob *job, QWidget *container, bool havePrintJob);
    // The same over any item store (not owned).
    config(config_store *store, printjob *job, QWidget *container, bool havePrintJob);
    ~config() override;

    // Stores the document mode and updates the colour space widgets when it changed.
    void setDocumentMode(bool mode);
    // Re-reads every control from the store and re-applies the panel rules; ends with
    // settingsChanged(-1).
    void refreshTiles();
    // Takes the global unit factor and refills the roll width box.
    void updateMeasureUnit();

    // Printing presets of a printer (by its short name): save the current settings under a
    // name (0, 1 refused printer name, -9 not written), apply a preset (0), remove one.
    int saveHalftonePreset(const QString &name, const QString &printer);
    int loadHalftonePreset(const QString &name, const QString &printer);
    int deleteHalftonePreset(const QString &name, const QString &printer);

    // The visible tree, the form and the binding record, for the main window and checks.
    QTreeWidget *tree() const { return categoryTree; }
    Ui_config *form() const { return ui; }
    config_data *binding() const { return data; }
    // The top-level item of category n of the category table, null when it is not shown.
    QTreeWidgetItem *categoryItem(int n) const;

signals:
    // An item changed; -1 after a complete refresh.
    void settingsChanged(int qfi);

public slots:
    void my_button_TestPage_clicked();
    void my_button_AdjustDotGain_clicked();

private:
    void build(QWidget *container, bool havePrintJob);

    std::unique_ptr<config_store> ownStore;
    prefs_class *prefs = nullptr;
    QTreeWidget *categoryTree = nullptr;
    Ui_config *ui = nullptr;
    config_data *data = nullptr;
    printjob *printJob = nullptr;
    ScrollEater *scrollEater = nullptr;
    QTreeWidgetItem *categories[8] = {};
};

#endif
