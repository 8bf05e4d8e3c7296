#include "media/SessionSteps.h"

#include "media/EngineHolder.h"
#include "media/MpvEngine.h"
#include "media/VideoPresenter.h"

#include "base/LocalFiles.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

SessionSteps::SessionSteps(EngineHolder& engines, VideoPresenter& presenter)
    : m_engines(engines)
    , m_presenter(presenter)
{
}

void SessionSteps::adopt(MpvEngine& engine, bool surface)
{
    connect(
        &engine, &MpvEngine::playlistEvent, this,
        [this, &engine](const PlaybackSession::Event& event) { onPlaylistEvent(engine, event); });
    connect(&engine, &MpvEngine::fileLoaded, this,
            [this] { m_files.entryOpened(m_startedEntryId); });
    m_discs.registerWith(engine.api(), engine.handle());
    m_videoTrack = VideoTrackSwitch();
    if (surface)
        m_videoTrack.surfaceMade();
}

void SessionSteps::rendererCreated()
{
    if (MpvEngine* engine = m_engines.engine())
        act(*engine, m_videoTrack.rendererCreated());
}

void SessionSteps::startOver()
{
    const QString name = m_session.fileName();
    const bool wasLoaded = m_session.loaded();
    m_session = PlaybackSession();
    m_files.abandon();
    if (wasLoaded)
        setFileName(name);
}

void SessionSteps::run(const PlaybackSession::Steps& steps)
{
    // Steps decided before the engine is ready wait for it, in order.
    for (const PlaybackSession::Step& step : steps)
        m_engines.whenReady([this, step](MpvEngine& engine) { runStep(engine, step); });
}

void SessionSteps::runStep(MpvEngine& engine, const PlaybackSession::Step& step)
{
    using Step = PlaybackSession::Step;
    switch (step.kind) {
    case Step::Load:
        Q_EMIT loading();
        act(engine, m_videoTrack.fileLoading(m_presenter.surfaceHasRenderer()));
        loadFile(engine, step, true);
        break;
    case Step::Append:
        act(engine, m_videoTrack.queue(step));
        break;
    case Step::SkipToQueued:
        if (const VideoTrackSwitch::Actions instead = m_videoTrack.skipToQueued(); !instead.empty())
            act(engine, instead);
        else
            engine.playNext();
        break;
    case Step::RemoveQueued:
    case Step::Stop:
        m_videoTrack.dropQueued();
        m_files.leftPlaylist(m_lastSentRequest + 1);
        step.kind == Step::Stop ? engine.stop() : engine.removeQueued();
        break;
    case Step::ClearPlaylist:
        engine.clearPlaylist();
        break;
    case Step::Resume:
        engine.set("pause", false);
        break;
    case Step::RaiseEnd:
        qCDebug(lcPlayer) << "ended" << m_session.fileName() << "result" << step.result;
        Q_EMIT endOfStream(step.result);
        run(m_session.afterEndRaised());
        break;
    case Step::RaiseEndLater:
        // Raised from the event queue, never from inside the call that set the name.
        QMetaObject::invokeMethod(
            this, [this, result = step.result] { Q_EMIT endOfStream(result); },
            Qt::QueuedConnection);
        break;
    case Step::Began:
        Q_EMIT began(engine);
        break;
    case Step::SeekLanded:
        Q_EMIT seekLanded();
        break;
    }
}

void SessionSteps::loadFile(MpvEngine& engine, const PlaybackSession::Step& step, bool replace)
{
    m_lastSentRequest = step.request;
    std::optional<QByteArray> url = m_discs.urlFor(step.name, step.request);
    if (url) {
        // On a disc: mpv reads it through the player's own protocol, which opens it itself.
        if (replace)
            m_files.leftPlaylist(step.request);
        m_files.addByName(step.request);
    } else if (replace) {
        m_files.leftPlaylist(step.request);
        m_files.addByName(step.request);
        // Checked to be a regular file just now, and opened by mpv at once. Always an absolute
        // path, so that mpv never takes a name for a URL or for "-" (stdin).
        url = LocalFiles::encode(LocalFiles::absolutePath(step.name));
    } else {
        // A queued entry is opened by mpv only when the entry before it ends, and its name may
        // have become a FIFO or a device by then: mpv reads the file opened and checked here.
        url = m_files.open(step.name, step.request);
    }
    const auto replied = [this, request = step.request](std::optional<qint64> id) {
        m_files.replied(request, id);
        m_discs.replied(request, id);
        run(m_session.handle(PlaybackSession::Event::replied(request, id)));
    };
    const auto mode = replace ? MpvEngine::LoadMode::Replace : MpvEngine::LoadMode::Append;
    if (!url || !engine.loadFile(*url, mode, replied))
        replied(std::nullopt);
}

void SessionSteps::act(MpvEngine& engine, const VideoTrackSwitch::Actions& actions)
{
    using Action = VideoTrackSwitch::Action;
    for (const Action& action : actions) {
        switch (action.kind) {
        case Action::SetTrack:
            engine.set("vid", action.on ? "auto" : "no", [this, &engine, number = action.number] {
                act(engine, m_videoTrack.replied(number, m_session.loaded()));
            });
            break;
        case Action::SeekInPlace:
            engine.seekInPlace(); // not a seek of the user's: its landing is not told
            break;
        case Action::Append:
            loadFile(engine, action.step, false);
            break;
        case Action::LoadInstead:
            runStep(engine, {PlaybackSession::Step::Load, action.step.name, action.step.request});
            break;
        }
    }
}

void SessionSteps::onPlaylistEvent(MpvEngine& engine, const PlaybackSession::Event& event)
{
    using Event = PlaybackSession::Event;
    if (event.kind == Event::StartFile) {
        m_presenter.newPictureComing();
        m_startedEntryId = event.entryId;
    } else if (event.kind == Event::EndFile) {
        m_files.entryOpened(event.entryId);
        m_files.entryEnded(event.entryId);
        // mpv asks for a new picture only while there is video: a file without any, or none at
        // all, must still leave the surface black rather than showing what lay there before.
        m_presenter.repaint();
    }
    // A disc taken out or unreadable under a file: mpv tells it as an ordinary end.
    const bool discFailed = event.kind == Event::EndFile && m_discs.endedInFailure(event.entryId);
    run(m_session.handle(discFailed ? Event::ended(event.entryId, Event::Error) : event));
    if (event.kind == Event::PlaybackRestart) {
        act(engine, m_videoTrack.restarted());
        Q_EMIT restarted();
    }
}
