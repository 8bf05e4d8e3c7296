#include "skin/SetSkinCommand.h"

SetSkinCommand::SetSkinCommand(QString& skinPath, QString& skinFolder, const VolumeSource& volumes,
                               QIcon icon, frmskin::ApplySkin apply)
    : m_skinPath(skinPath)
    , m_skinFolder(skinFolder)
    , m_volumes(volumes)
    , m_icon(std::move(icon))
    , m_apply(std::move(apply))
{
}

SetSkinCommand::~SetSkinCommand()
{
    discard();
}

void SetSkinCommand::run()
{
    // A chooser that OK or Cancel closed is on its way out: the next one starts afresh.
    if (m_chooser && m_chooser->unloaded())
        m_chooser.clear();
    if (!m_chooser) {
        m_chooser = new frmskin(m_skinPath, m_skinFolder, m_volumes, m_apply);
        m_chooser->setWindowIcon(m_icon);
    }
    m_chooser->show();
    m_chooser->raise();
    m_chooser->activateWindow();
}

void SetSkinCommand::discard()
{
    delete m_chooser.data();
}
