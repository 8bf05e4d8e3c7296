#pragma once

#include <QDialog>

#include <functional>

class DirList;
class DriveList;
class FileList;
class QCheckBox;
class QLabel;
class QPushButton;
class VolumeSource;

// The skin chooser: browse for a JPEG, GIF or BMP picture, preview it, and make it the main
// window's skin (or ask for the built-in skin at the next start). Not modal; OK and Cancel close
// and unload it, so every opening starts afresh.
class frmskin final : public QDialog {
    Q_OBJECT
public:
    // Makes the picture at the path the main window's skin; false when it cannot be loaded.
    using ApplySkin = std::function<bool(const QString&)>;

    frmskin(QString& skinPath, QString& skinFolder, const VolumeSource& volumes, ApplySkin apply,
            QWidget* parent = nullptr);

    static const QString PicturePattern;

    // True once OK, Cancel or a close has begun to unload it.
    bool unloaded() const { return m_unloaded; }

    DriveList* Drive1;
    DirList* Dir1;
    FileList* File1;
    QLabel* Image1;
    QCheckBox* Check1;
    QPushButton* Command1;
    QPushButton* Command2;

public Q_SLOTS:
    // Esc clicks Cancel.
    void reject() override;

protected:
    // Closing by the frame applies nothing.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildDesign(const VolumeSource& volumes);
    void runLoadSteps();
    void onDriveChanged();
    void onFolderChanged();
    void preview();
    void ok();
    void cancel();
    void unload();

    QString& m_skinPath;
    QString& m_skinFolder;
    ApplySkin m_apply;
    bool m_unloaded = false;
};
