#pragma once
// The director: the engine's single controller. It owns the GL view, the
// scheduler, the action manager and the touch dispatcher, keeps the stack of
// scenes, runs one frame each time its display link fires, measures the
// time between frames, pauses and resumes, and shuts the engine down.
//
// A frame runs the scheduler (actions and timers), then draws and presents.
// A program whose nodes all mark their changes (engine/core/ccRedraw.h) may
// have only the changed frames drawn (setDrawsEveryFrame(false)): a still
// screen then costs no drawing. A node of an engine user's own, whose draw
// may show something new every tick, needs the default.
//
// Three layers, as the engine has always had them:
// - CCDirector: the scene stack, the frame sequence, delta time, pause and
//   resume, statistics, shutdown and cache purging;
// - CCDirectorIOS: the touch-device side: content scale, the logical window
//   size, projections, GL/view point conversions, the touch dispatcher and
//   the view-controller hooks;
// - CCDirectorDisplayLink: frames driven by the platform's display link on
//   the main run loop, or on a thread of its own (threadMainLoop); the
//   running director is always one of these.
//
// While it lives, the director publishes its managers, window size, content
// scale, point conversions and frame count in engine::context(), which nodes
// and actions read; when it is purged the record is cleared.
//
// Scenes switch only at the start of a frame: a replaced scene is still drawn
// to the end of the frame in which it was replaced.
//
// Main thread only: the thread that started the engine and made the
// director, which is the one that drives it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <typeinfo>
#include <vector>

#include "engine/core/CCObject.h"
#include "engine/core/CCTouch.h"
#include "engine/core/ccTypes.h"
#include "engine/gl/ccDrawCallCount.h"

class CCActionManager;
class CCDirector;
class CCGLView;
class CCLabelAtlas;
class CCNode;
class CCScene;
class CCScheduler;
class CCTouchDispatcher;

namespace platform {
class Clock;
class DisplayLink;
class RunLoop;
} // namespace platform

// Posted on the default notification centre (platform/core/NotificationCenter.h)
// around every change of the director's isPaused, with the director (a
// CCDirector*) as the object: "will" while isPaused still reads the old
// value, "did" once it reads the new one. A pause while paused, or a resume
// while running, changes nothing and posts nothing. Observers run inside
// pause() and resume(), on the main thread. One that pauses or resumes the
// director itself, from either notice, is heard once the change under way
// is complete (its did-change notice posted to every observer): the state
// it asked for then follows as a change of its own, with its own notices,
// when it differs from the one reached; several such calls leave the last.
inline constexpr const char* kCCDirectorWillChangeIsPausedNotification = "CCDirectorWillChangeIsPaused";
inline constexpr const char* kCCDirectorDidChangeIsPausedNotification = "CCDirectorDidChangeIsPaused";

// Seconds per frame while the director is paused.
inline constexpr double kCCDirectorPausedInterval = 1 / 4.0;

enum CCProjectionMode : int {
    CCProjection2D = 0,     // orthographic over the window
    CCProjection3D = 1,     // perspective, the eye at getZEye() (the initial mode)
    CCProjectionCustom = 2, // the delegate's updateProjection loads the matrices
};

// The director's delegate (not kept alive by it). Every method is optional.
class CCDirectorDelegate {
public:
    // After every reshape of the projection.
    virtual void directorDidReshapeProjection(CCDirector* /*director*/) {}
    // Loads the matrices in CCProjectionCustom mode.
    virtual void updateProjection() {}
    virtual bool shouldAutorotateToInterfaceOrientation(long /*orientation*/) { return true; }

protected:
    ~CCDirectorDelegate() = default;
};

class CCDirector : public CCObject {
public:
    // The shared director, made on first use: a CCDirectorDisplayLink.
    static CCDirector* sharedDirector();
    // The class of the director sharedDirector() makes: CCDirectorDisplayLink.
    static const std::type_info& defaultDirector() noexcept;
    // The shared director when there is one; never makes one.
    static CCDirector* currentDirector() noexcept;
    // Lets go of the shared director (after end(), by the shell at exit and by
    // tests); the next sharedDirector() makes a new one. Never from inside a
    // frame.
    static void purgeSharedDirector();

    CCDirector();
    // The table's values; makes the scheduler and the action manager and
    // registers the action manager first in every frame.
    virtual bool init();
    std::string description() const override;

    // ---- accessors ----
    double animationInterval() const noexcept { return animationInterval_; }
    // Seconds between frames; the running director restarts its display link.
    virtual void setAnimationInterval(double /*interval*/) {}
    CCScene* runningScene() const noexcept { return runningScene_.get(); }
    bool displayStats() const noexcept { return displayStats_; }
    // The statistics labels are made when they are first shown; turning
    // them on or off changes the next frame.
    void setDisplayStats(bool display);
    bool nextDeltaTimeZero() const noexcept { return nextDeltaTimeZero_; }
    void setNextDeltaTimeZero(bool zero) noexcept { nextDeltaTimeZero_ = zero; }
    bool isPaused() const noexcept { return isPaused_; }
    bool isAnimating() const noexcept { return isAnimating_; }
    bool sendCleanupToScene() const noexcept { return sendCleanupToScene_; }
    std::thread::id runningThread() const noexcept { return runningThread_; }
    CCNode* notificationNode() const noexcept;
    // Drawn after the scene every frame, above it.
    void setNotificationNode(CCNode* node);
    CCDirectorDelegate* delegate() const noexcept { return delegate_; }
    void setDelegate(CCDirectorDelegate* delegate) noexcept { delegate_ = delegate; }
    // Frames since start: every tick of the frame loop, whether it drew or
    // not (a tick on which nothing shown changed draws nothing).
    std::uint64_t totalFrames() const noexcept { return totalFrames_; }
    // The frames among them that were drawn and presented.
    std::uint64_t drawnFrames() const noexcept { return drawnFrames_; }
    // Draws and presents every tick, changed or not: the default. Off, only
    // the ticks after which something shown changed (engine/core/ccRedraw.h).
    bool drawsEveryFrame() const noexcept { return drawsEveryFrame_; }
    void setDrawsEveryFrame(bool every) noexcept { drawsEveryFrame_ = every; }
    double secondsPerFrame() const noexcept { return secondsPerFrame_; }
    // Frames per second at the last statistics refresh.
    double frameRate() const noexcept { return frameRate_; }
    // The delta time of the frame under way (or the last one), in seconds.
    double deltaTime() const noexcept { return dt_; }
    CCScheduler* scheduler() const noexcept;
    void setScheduler(CCScheduler* scheduler);
    CCActionManager* actionManager() const noexcept;
    void setActionManager(CCActionManager* manager);
    int projection() const noexcept { return projection_; }
    CCGLView* view() const noexcept;
    // The window in points (the running director answers the logical size).
    virtual CGSize winSize() const { return winSizeInPoints_; }
    CGSize winSizeInPixels() const noexcept { return winSizeInPixels_; }
    // The scenes pushed and not popped; the top is the running scene once the
    // next frame has switched to it.
    const std::vector<RefPtr<CCScene>>& scenesStack() const noexcept { return scenesStack_; }

    // ---- what the running director does (nothing here) ----
    virtual void setViewport() {}
    virtual void setProjection(int /*projection*/) {}
    virtual void startAnimation();
    virtual void stopAnimation() {}
    virtual void drawScene() {}
    virtual CGPoint convertToGL(CGPoint /*point*/) { return CGPointZero; }
    virtual CGPoint convertToUI(CGPoint /*point*/) { return CGPointZero; }
    virtual CGPoint convertTouchToGL(const CCTouch* /*touch*/) { return CGPointZero; }
    virtual CCTouchDispatcher* touchDispatcher() const { return nullptr; }
    virtual void setTouchDispatcher(CCTouchDispatcher* /*dispatcher*/) {}
    // Interface orientations are the view controller's business here: the
    // delegate is not kept.
    virtual void setInterfaceOrientationDelegate(CCObject* /*delegate*/) {}
    // Pixels per point: the engine-wide content scale factor.
    virtual double contentScaleFactor() const;
    virtual void setContentScaleFactor(double /*scale*/) {}
    virtual bool enableRetinaDisplay(bool /*enabled*/) { return false; }

    // ---- GL defaults ----
    void setGLDefaultValues();
    void setAlphaBlending(bool on);
    void setDepthTest(bool on);
    // The 3D projection's eye distance.
    float getZEye() const;

    // ---- view ----
    virtual void setView(CCGLView* view);
    virtual void reshapeProjection(CGSize size);

    // ---- scene stack ----
    virtual void runWithScene(CCScene* scene);
    void pushScene(CCScene* scene);
    // Needs a running scene (a non-empty stack): throws CCException otherwise.
    void replaceScene(CCScene* scene);
    // Popping the last scene ends the director.
    void popScene();
    void popToRootScene() { popToSceneStackLevel(1); }
    // Level 0 ends the director; a level at or above the stack's size does
    // nothing.
    void popToSceneStackLevel(std::uint64_t level);

    // ---- frame and time ----
    virtual void calculateDeltaTime();
    // Draws at a quarter of a second per frame and stops the scheduler (and
    // with it every action and engine timer); the scene is still drawn.
    // Both post the isPaused notices above when they change it.
    void pause();
    void resume();

    // ---- statistics ----
    // Three labels in the lower left corner, from the bottom: frames per
    // second, seconds per frame, draw calls. (Re)made while the statistics are
    // shown and a view is set; made later otherwise.
    void createStatsLabel();
    void showStats();
    void calculateMPF();
    // The PNG image of the labels' glyphs, ".", "/" and "0" to "9" in one row
    // of cells 12 × 32 points, white on transparent, built into the engine
    // (engine/director/ccStatsImages.h): here the standard one; the running
    // director chooses by device.
    virtual void getFPSImageData(const unsigned char** data, std::uint64_t* length) const;
    CCLabelAtlas* FPSLabel() const noexcept;
    CCLabelAtlas* SPFLabel() const noexcept;
    CCLabelAtlas* drawsLabel() const noexcept;

    // ---- shutdown and memory ----
    virtual void end();
    void purgeCachedData();

    // ---- older names ----
    bool getIsPaused() const noexcept { return isPaused(); }
    void setDisplayFPS(bool display) { setDisplayStats(display); }
    void setOpenGLView(CCGLView* view) { setView(view); }
    CCGLView* openGLView() const noexcept { return view(); }

protected:
    ~CCDirector() override;

    // Switches to nextScene (at the start of a frame).
    void setNextScene();
    // pause() and resume(): the change and its notices, and then the state
    // an observer of them asked for.
    void changePaused(bool paused);
    // isPaused, between its will-change and did-change notices.
    void setIsPaused(bool paused);
    // The time source for delta times and frame statistics: the main run
    // loop's clock when there is one.
    double now() const;
    // Writes the director's state into engine::context().
    void publishContext();
    void setWinSizes(CGSize points, CGSize pixels);

    double animationInterval_ = 1.0 / 60;
    double oldAnimationInterval_ = 1.0 / 60;
    bool displayStats_ = false;
    std::uint64_t frames_ = 0;
    std::uint64_t totalFrames_ = 0;
    std::uint64_t drawnFrames_ = 0;
    bool drawsEveryFrame_ = true;
    double secondsPerFrame_ = 0;
    double accumDt_ = 0;
    double frameRate_ = 0;
    bool isPaused_ = false;
    bool changingPaused_ = false;        // inside changePaused()
    std::optional<bool> pausedAskedFor_; // by an observer of the change under way
    bool isAnimating_ = false;
    RefPtr<CCScene> runningScene_;
    RefPtr<CCNode> notificationNode_;
    CCScene* nextScene_ = nullptr; // held by the stack
    bool sendCleanupToScene_ = false;
    std::vector<RefPtr<CCScene>> scenesStack_;
    double lastUpdate_ = 0;
    double dt_ = 0;
    bool nextDeltaTimeZero_ = false;
    int projection_ = CCProjection3D;
    CCDirectorDelegate* delegate_ = nullptr;
    CGSize winSizeInPoints_;
    CGSize winSizeInPixels_;
    std::thread::id runningThread_;
    RefPtr<CCScheduler> scheduler_;
    RefPtr<CCActionManager> actionManager_;
    RefPtr<CCGLView> view_;
    RefPtr<CCLabelAtlas> FPSLabel_;
    RefPtr<CCLabelAtlas> SPFLabel_;
    RefPtr<CCLabelAtlas> drawsLabel_;
};

class CCDirectorIOS : public CCDirector {
public:
    CCDirectorIOS();
    // The base's init, content scale 1, a touch dispatcher, the running
    // thread, then the tall-screen test.
    bool init() override;

    CCTouchDispatcher* touchDispatcher() const override;
    void setTouchDispatcher(CCTouchDispatcher* dispatcher) override;

    // The tall-screen window in tall-screen mode, otherwise the logical window.
    CGSize winSize() const override;
    std::uint8_t isPhoneX() const noexcept { return isPhoneX_; }

    // Sets the tall-screen mode from the main screen's bounds (never clears it).
    void detectPhoneXConfig();
    void setProjection(int projection) override;
    void setPhoneXProjection(int projection);
    void setViewport() override;

    // Pushes the scene and draws it once at once; the display link starts
    // with viewWillAppear (or startAnimation).
    void runWithScene(CCScene* scene) override;

    double contentScaleFactor() const override;
    void setContentScaleFactor(double scale) override;
    void updateContentScaleFactor();
    // Scale 2 on a screen with a scale above 1 (3 also gets 2); false when the
    // screen cannot change its scale.
    bool enableRetinaDisplay(bool enabled) override;

    void reshapeProjection(CGSize size) override;
    CGPoint convertToGL(CGPoint viewPoint) override;
    CGPoint convertToUI(CGPoint glPoint) override;
    CGPoint convertTouchToGL(const CCTouch* touch) override;

    void end() override;
    void setView(CCGLView* view) override;

    // ---- view-controller hooks ----
    bool shouldAutorotateToInterfaceOrientation(long orientation);
    void viewWillAppear(bool animated);
    void viewDidDisappear(bool animated);
    // Nothing of the director's: the display link follows appearing and
    // disappearing, the view is the director's own.
    void viewDidAppear(bool /*animated*/) {}
    void viewWillDisappear(bool /*animated*/) {}
    void viewDidLoad() {}
    void viewDidUnload() {}
    void didReceiveMemoryWarning();

    // The high-resolution glyph image on retina phones and tablets.
    void getFPSImageData(const unsigned char** data, std::uint64_t* length) const override;

    // The frame: scheduler, scene switch, then, when something shown
    // changed (or every frame is drawn), the visit and the swap.
    void drawScene() override;

protected:
    ~CCDirectorIOS() override;

    bool isContentScaleSupported_ = false;
    std::uint8_t isPhoneX_ = 0;
    CGSize winSizePhoneX_;
    RefPtr<CCTouchDispatcher> touchDispatcher_;
};

class CCDirectorDisplayLink : public CCDirectorIOS {
public:
    CCDirectorDisplayLink();
    static RefPtr<CCDirectorDisplayLink> director();

    // Sets the next delta time to zero and starts the display link on the
    // main run loop (nothing when it runs, or when there is no main run loop).
    void startAnimation() override;
    void stopAnimation() override;
    // Stores the interval; a running display link is restarted with it (so
    // the next delta time is 0).
    void setAnimationInterval(double interval) override;
    // The display link's callback: one frame.
    void mainLoop(platform::DisplayLink& link);
    // Drives the director from the calling thread: the display link (made
    // when none runs) fires on this thread's run loop
    // (platform::RunLoop::currentRunLoop), which runs until it is stopped
    // (stop() from any thread) or has nothing left to do. The calling thread
    // must be the one that started the engine (engine::setMainThread): it
    // owns the GL context and the node tree.
    void threadMainLoop();
    // From the display link's timestamps.
    void calculateDeltaTime() override;
    // Refreshes of the running display link per frame; 0 when it is stopped.
    long frameInterval() const;

    // Whether the display link sleeps while there is nothing to do (off by
    // default): after a frame that left nothing to draw, no update or timer
    // to call and no action to step, it stops firing, and the run loop waits
    // for an event. The first pass of the loop that leaves something to do
    // (an event, a delayed call, a task from another thread, another
    // observer of the pass, or code between runs of the loop) wakes it at
    // the next refresh of its phase. The ticks
    // slept through still count as frames (totalFrames, which stands still
    // while it sleeps and takes them in as it wakes or stops), and the frame
    // that wakes it sees one frame's delta time.
    //
    // Whatever the rate and whether it sleeps, a window that lost what it
    // showed (the view's needsDisplay: shown again, exposed, resized) is
    // drawn at the next refresh, and the ticks go on from there.
    void setSleepsWhenIdle(bool sleeps);
    bool sleepsWhenIdle() const noexcept { return sleepsWhenIdle_; }
    bool isSleeping() const;
    // Nothing to draw, call or step on the next tick.
    bool hasNothingToDo() const;

protected:
    ~CCDirectorDisplayLink() override;

private:
    // Makes the display link and adds it to `loop`.
    void startDisplayLink(platform::RunLoop& loop);
    // Stops the running display link and starts a new one on `loop`.
    void restartDisplayLink(platform::RunLoop& loop);

    // From the end of each pass of the loop the display link fires on,
    // after the pass's other observers.
    void wakeIfNeeded();

    std::shared_ptr<platform::DisplayLink> displayLink_;
    platform::RunLoop* displayLinkLoop_ = nullptr; // the loop it fires on
    double lastDisplayTime_ = 0;
    bool sleepsWhenIdle_ = false;
};
