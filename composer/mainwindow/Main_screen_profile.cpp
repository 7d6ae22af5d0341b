// Main: the screen colour profile: three slots of profile files or the built-in sRGB profile,
// the dialog that picks them, and the one transform from sRGB to the screen that every
// preview item paints through.
#include "mainwindow/Main.h"

#include "ui_dialog_screenicc.h"

#include <QButtonGroup>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QToolButton>
#include <lcms2.h>

namespace {

// Turns the chosen screen profile into an lcms transform from sRGB to the screen. A choice is an
// index: 0 to 2 for profile files, 3 for built-in sRGB, which needs no transform. Start-up and the
// radio buttons both read the chosen file into memory, open it with lcms and pass the handle to
// createScreenICCTransform(), which closes it. The file picker checks a file, stores its path and
// then takes the radio button's route. screenIccUi is set only while the modal dialog runs, so
// handlers test it before they touch widgets.
constexpr int srgb_slot = 3;

// The array order must follow the slot numbers, with sRGB last. An index outside 0 to 3 gives
// null, which the dialog code does not test for, so it has to pass a valid slot.
QRadioButton *slot_radio(Ui_dialog_screenicc *u, int slot)
{
    QRadioButton *r[] = {u->radioICC_1, u->radioICC_2, u->radioICC_3, u->radioICC_4};
    return slot >= 0 && slot <= srgb_slot ? r[slot] : nullptr;
}

} // namespace

// The caller owns the returned handle and must close it. A file that cannot be opened gives null
// without a message; an empty or unreadable profile shows the error box first.
void *Main::loadScreenICCFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    // lcms works on its own copy of the block, so the handle stays valid after the byte array is
    // gone.
    cmsHPROFILE profile = bytes.isEmpty()
                              ? nullptr
                              : cmsOpenProfileFromMem(bytes.constData(),
                                                      static_cast<cmsUInt32Number>(bytes.size()));
    if (!profile)
        showICCLoadError();
    return profile;
}

void Main::showICCLoadError()
{
    QMessageBox box(QMessageBox::Critical, boxTitle(),
                    QStringLiteral("<b>%1:</b><br/>").arg(tr("Error")) +
                        tr("The selected screen color profile could not be loaded!"),
                    QMessageBox::Ok, &window);
    box.exec();
}

// Takes over the handle and closes it, so callers must not use it afterwards. Null changes
// nothing, and the previous transform stays.
void Main::createScreenICCTransform(void *screen)
{
    if (!screen)
        return;
    if (screenTransform_)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(screenTransform_));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    screenTransform_ = cmsCreateTransform(srgb, TYPE_BGRA_8, static_cast<cmsHPROFILE>(screen),
                                          TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    // A finished transform no longer needs the profiles it was made from, so both can be closed at
    // once.
    cmsCloseProfile(srgb);
    cmsCloseProfile(static_cast<cmsHPROFILE>(screen));
    // Counted up here and in dropScreenTransform(), so a remembered number tells whether the
    // transform has been replaced since.
    screenTransformGeneration++;
}

void Main::dropScreenTransform()
{
    if (screenTransform_)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(screenTransform_));
    // Must become null, or the next createScreenICCTransform() would delete the same transform
    // twice.
    screenTransform_ = nullptr;
    screenTransformGeneration++;
}

QString Main::screenProfileDescription(void *profile)
{
    if (!profile)
        return tr("sRGB standard screen profile");
    // 255 bytes of wide characters: at most 62 characters and the end.
    wchar_t text[255 / sizeof(wchar_t)] = {};
    // The size is passed in bytes, not characters. German text is asked for; lcms falls back to
    // another language when the profile has none.
    cmsGetProfileInfo(static_cast<cmsHPROFILE>(profile), cmsInfoDescription, "de", "DE", text,
                      sizeof text);
    text[sizeof text / sizeof text[0] - 1] = 0;
    return QString::fromWCharArray(text);
}

void Main::setScreenICCInfo(void *profile)
{
    if (screenIccUi)
        screenIccUi->label_iccInfo->setText(screenProfileDescription(profile));
}

void Main::loadStartupScreenProfile()
{
    // The saved slot, when its file still is a profile; silently sRGB otherwise.
    screenICCEntries = storableICCEntries(screenICCEntries);
    const int slot = activeScreenICCIndex;
    // The sRGB choice leaves here too, since it works without a transform.
    if (slot < 0 || slot >= screen_icc_slots || screenICCEntries[slot].isEmpty())
        return;
    QFile file(screenICCEntries[slot]);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // No close is needed here, because createScreenICCTransform() closes the handle.
    if (cmsHPROFILE p = cmsOpenProfileFromMem(bytes.constData(),
                                              static_cast<cmsUInt32Number>(bytes.size())))
        createScreenICCTransform(p);
}

void Main::on_action_screenProfile()
{
    screenIccDialog = new QDialog(&window);
    screenIccDialog->setWindowFlags(screenIccDialog->windowFlags() | Qt::WindowStaysOnTopHint);
    screenIccUi = new Ui_dialog_screenicc();
    screenIccUi->setupUi(screenIccDialog);
    // Brings a bad saved index to sRGB before slot_radio() is dereferenced below.
    if (activeScreenICCIndex < 0 || activeScreenICCIndex > srgb_slot)
        activeScreenICCIndex = srgb_slot;
    slot_radio(screenIccUi, activeScreenICCIndex)->setChecked(true);
    QToolButton *loads[] = {screenIccUi->but_loadScreenICC1, screenIccUi->but_loadScreenICC2,
                            screenIccUi->but_loadScreenICC3};
    for (int i = 0; i < screen_icc_slots; i++) {
        connect(loads[i], &QToolButton::clicked, this, &Main::on_button_ICCFileSelect);
        // Counted from 1, because a missing property reads as 0 and must not pass for the first
        // slot.
        loads[i]->setProperty("profileSlot", i + 1);
    }
    // Makes the group's ids equal the slot numbers, so idClicked hands on_ICCradio_selected() a
    // slot directly.
    for (int i = 0; i <= srgb_slot; i++)
        screenIccUi->buttonGroupICC->setId(slot_radio(screenIccUi, i), i);
    connect(screenIccUi->buttonGroupICC, &QButtonGroup::idClicked, this,
            &Main::on_ICCradio_selected);
    screenICCEntries = storableICCEntries(screenICCEntries);
    for (int i = 0; i < screen_icc_slots; i++) {
        QRadioButton *radio = slot_radio(screenIccUi, i);
        const bool filled = !screenICCEntries[i].isEmpty();
        radio->setText(filled ? QFileInfo(screenICCEntries[i]).fileName() : tr("(empty)"));
        radio->setEnabled(filled);
    }
    if (activeScreenICCIndex < srgb_slot) {
        // Opened just to show its description, then closed; the transform in use is not touched.
        if (void *p = loadScreenICCFile(screenICCEntries[activeScreenICCIndex])) {
            setScreenICCInfo(p);
            cmsCloseProfile(static_cast<cmsHPROFILE>(p));
        } else {
            screenIccUi->label_iccInfo->clear();
        }
    } else {
        setScreenICCInfo(nullptr);
    }
    screenIccDialog->exec();
    delete screenIccUi;
    // Null again, so that handlers running without the dialog skip its widgets.
    screenIccUi = nullptr;
    delete screenIccDialog;
    screenIccDialog = nullptr;
}

void Main::on_ICCradio_selected(int id)
{
    if (id < 0 || id > srgb_slot)
        return;
    screenICCEntries = storableICCEntries(screenICCEntries);
    void *profile = nullptr;
    if (id < srgb_slot) {
        // A slot whose file is gone falls back to sRGB without a box; the slot becomes empty.
        QFile file(screenICCEntries[id]);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            profile = cmsOpenProfileFromMem(bytes.constData(),
                                            static_cast<cmsUInt32Number>(bytes.size()));
        }
        if (!profile) {
            if (screenIccUi) {
                if (QAbstractButton *checked = screenIccUi->buttonGroupICC->checkedButton()) {
                    checked->setText(QString());
                    checked->setEnabled(false);
                }
                // setChecked() does not emit idClicked, so this handler is not entered again.
                screenIccUi->radioICC_4->setChecked(true);
            }
            screenICCEntries[id].clear();
            // From here on the failed slot is treated as a choice of sRGB, and that is also what
            // gets stored as active.
            id = srgb_slot;
        }
    }
    // Must come before the transform is made, which closes the profile.
    setScreenICCInfo(profile);
    if (id == srgb_slot)
        dropScreenTransform();
    else
        createScreenICCTransform(profile);
    activeScreenICCIndex = id;
    repaintItems();
}

void Main::on_button_ICCFileSelect()
{
    int slot = 1;
    if (auto *button = qobject_cast<QToolButton *>(sender())) {
        const int s = button->property("profileSlot").toInt();
        if (s >= 1 && s <= screen_icc_slots)
            slot = s;
    }
    // The second button carries 2 and so fills index 1; a sender without a valid number counts as
    // slot 1.
    const int index = slot - 1;
    screenICCEntries = storableICCEntries(screenICCEntries);
    QFileDialog dialog(screenIccDialog ? static_cast<QWidget *>(screenIccDialog) : &window);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("ICC Profiles(*.icc *.icm *.ICC *.ICM);;All files(*)"));
    if (!screenICCEntries[index].isEmpty())
        dialog.selectFile(screenICCEntries[index]);
    else if (!lastICCPath.isEmpty())
        dialog.setDirectory(lastICCPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    lastICCPath = dialog.directory().absolutePath();
    const QString path = dialog.selectedFiles().first();
    // A trial load: if it fails, the slot keeps its former path.
    void *profile = loadScreenICCFile(path);
    if (!profile)
        return;
    screenICCEntries[index] = path;
    cmsCloseProfile(static_cast<cmsHPROFILE>(profile));
    if (screenIccUi) {
        QRadioButton *radio = slot_radio(screenIccUi, index);
        radio->setText(QFileInfo(path).fileName());
        radio->setEnabled(true);
        // Checked before the call below, whose fallback clears whichever button is checked. The
        // call is explicit because setChecked() emits no idClicked.
        radio->setChecked(true);
    }
    on_ICCradio_selected(index);
}
