#include "engine/director/CCDirector.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include <GLES2/gl2.h>

#include "engine/actions/CCActionManager.h"
#include "engine/core/CCFileUtils.h"
#include "engine/core/CCScheduler.h"
#include "engine/core/CCTouchDispatcher.h"
#include "engine/core/ScreenInfo.h"
#include "engine/core/ccEngineContext.h"
#include "engine/core/ccFormat.h"
#include "engine/core/ccRedraw.h"
#include "engine/core/ccShared.h"
#include "engine/core/ccThreadCheck.h"
#include "engine/director/ccPurge.h"
#include "engine/director/ccStatsImages.h"
#include "engine/gl/CCConfiguration.h"
#include "engine/gl/CCGLView.h"
#include "engine/gl/MatrixMath.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccGLError.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/gl/ccQuadBatch.h"
#include "engine/labels/CCLabelAtlas.h"
#include "engine/nodes/CCScene.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceProfile.h"
#include "platform/core/DisplayLink.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ccLog.h"
#include "platform/image/Image.h"

// ============================================================================
// CCDirector

CCDirector* CCDirector::sharedDirector() {
    return engine::sharedInstance<CCDirector>(
        []() -> RefPtr<CCDirector> { return makeInit<CCDirectorDisplayLink>(&CCDirectorDisplayLink::init); });
}

const std::type_info& CCDirector::defaultDirector() noexcept {
    return typeid(CCDirectorDisplayLink);
}

CCDirector* CCDirector::currentDirector() noexcept {
    return engine::currentShared<CCDirector>();
}

void CCDirector::purgeSharedDirector() {
    engine::purgeShared<CCDirector>();
}

// Out of line: the members' types are complete only here.
CCDirector::CCDirector() = default;

bool CCDirector::init() {
    animationInterval_ = oldAnimationInterval_ = 1.0 / 60;
    projection_ = CCProjection3D;
    scenesStack_.reserve(10);
    scheduler_ = makeInit<CCScheduler>(&CCScheduler::init);
    actionManager_ = makeInit<CCActionManager>(&CCActionManager::init);
    if (!scheduler_ || !actionManager_) return false;
    scheduler_->scheduleUpdateForTarget(actionManager_.get(), CCSchedulerSystemPriority, false);
    publishContext();
    return true;
}

CCDirector::~CCDirector() {
    // Nothing will drive the managers again: letting go of every action and
    // timer frees the nodes they held (which hold the managers in turn).
    if (actionManager_) actionManager_->removeAllActions();
    if (scheduler_) scheduler_->unscheduleAll();
    engine::context() = {};
}

std::string CCDirector::description() const {
    return ccFormat("<%s = %p | Size: %0.f x %0.f, view = %s>", className().c_str(),
                    static_cast<const void*>(this), winSizeInPoints_.width, winSizeInPoints_.height,
                    view_ ? view_->description().c_str() : "(null)");
}

void CCDirector::publishContext() {
    engine::Context& context = engine::context();
    context.scheduler = scheduler_.get();
    context.actionManager = actionManager_.get();
    context.winSize = winSize();
    context.convertToGL = [this](CGPoint point) { return convertToGL(point); };
    context.convertToUI = [this](CGPoint point) { return convertToUI(point); };
    context.touchDispatcher = [this] { return touchDispatcher(); };
    context.reshapeProjection = [this](CGSize size) { reshapeProjection(size); };
    context.winSizeInPixels = [this] { return winSizeInPixels(); };
    context.projection = [this] { return projection(); };
    context.setProjection = [this](int projection) { setProjection(projection); };
    context.setViewport = [this] { setViewport(); };
    context.viewPixelFormat = [this] { return view_ ? view_->pixelFormat() : std::string(); };
    context.totalFrames = totalFrames_;
    context.animationInterval = animationInterval_;
}

void CCDirector::setWinSizes(CGSize points, CGSize pixels) {
    winSizeInPoints_ = points;
    winSizeInPixels_ = pixels;
    engine::context().winSize = winSize();
}

double CCDirector::now() const {
    if (const platform::RunLoop* loop = platform::RunLoop::mainRunLoop()) return loop->clock().now();
    static platform::MonotonicClock clock;
    return clock.now();
}

// ---- accessors ---------------------------------------------------------------------

CCNode* CCDirector::notificationNode() const noexcept {
    return notificationNode_.get();
}

void CCDirector::setNotificationNode(CCNode* node) {
    notificationNode_ = retainRef(node);
    engine::markNeedsRedraw();
}

CCScheduler* CCDirector::scheduler() const noexcept {
    return scheduler_.get();
}

void CCDirector::setScheduler(CCScheduler* scheduler) {
    if (scheduler == scheduler_.get()) return;
    scheduler_ = retainRef(scheduler);
    engine::context().scheduler = scheduler;
}

CCActionManager* CCDirector::actionManager() const noexcept {
    return actionManager_.get();
}

void CCDirector::setActionManager(CCActionManager* manager) {
    if (manager == actionManager_.get()) return;
    actionManager_ = retainRef(manager);
    engine::context().actionManager = manager;
}

CCGLView* CCDirector::view() const noexcept {
    return view_.get();
}

double CCDirector::contentScaleFactor() const {
    return engine::context().contentScaleFactor;
}

// ---- GL defaults ----------------------------------------------------------------------

void CCDirector::setGLDefaultValues() {
    setAlphaBlending(true);
    setDepthTest(view_ && view_->depthFormat() != 0);
    setProjection(projection_);
    glClearColor(0, 0, 0, 1);
}

void CCDirector::setAlphaBlending(bool on) {
    engine::markNeedsRedraw();
    if (on)
        glCacheBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    else
        glCacheBlendFunc(GL_ONE, GL_ZERO);
}

void CCDirector::setDepthTest(bool on) {
    ccgl::flushQuadBatch();
    engine::markNeedsRedraw();
    if (on) {
        glClearDepthf(1.0f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

float CCDirector::getZEye() const {
    return static_cast<float>(winSizeInPixels_.height / static_cast<double>(1.1566f) / contentScaleFactor());
}

// ---- view ------------------------------------------------------------------------------

void CCDirector::setView(CCGLView* view) {
    CC_ASSERT_MAIN_THREAD();
    if (view == view_.get()) return;
    view_ = retainRef(view);
    engine::markNeedsRedraw();
    const CGSize size = view ? view->bounds().size : CGSizeZero;
    setWinSizes(size, size);
    if (view) {
        view->makeContextCurrent();
        createStatsLabel();
        setGLDefaultValues();
    }
    CCConfiguration::sharedConfiguration()->dumpInfo();
}

void CCDirector::reshapeProjection(CGSize size) {
    engine::markNeedsRedraw();
    setWinSizes(size, size);
    setProjection(projection_);
}

// ---- scene stack ---------------------------------------------------------------------

void CCDirector::runWithScene(CCScene* scene) {
    pushScene(scene);
    startAnimation();
}

void CCDirector::pushScene(CCScene* scene) {
    CC_ASSERT_MAIN_THREAD();
    if (!scene) throw CCException("CCDirector", "Argument must be non-nil");
    sendCleanupToScene_ = false;
    scenesStack_.push_back(retainRef(scene));
    nextScene_ = scene;
}

void CCDirector::replaceScene(CCScene* scene) {
    CC_ASSERT_MAIN_THREAD();
    if (!scene) throw CCException("CCDirector", "Argument must be non-nil");
    if (scenesStack_.empty())
        throw CCException("CCDirector", "Use runWithScene: instead to start the director");
    sendCleanupToScene_ = true;
    scenesStack_.back() = retainRef(scene);
    nextScene_ = scene;
}

void CCDirector::popScene() {
    CC_ASSERT_MAIN_THREAD();
    // Popping what is not there (a second pop in the frame that ended the
    // director) changes nothing.
    if (scenesStack_.empty()) return;
    scenesStack_.pop_back();
    if (scenesStack_.empty()) {
        end();
        return;
    }
    sendCleanupToScene_ = true;
    nextScene_ = scenesStack_.back().get();
}

void CCDirector::popToSceneStackLevel(std::uint64_t level) {
    CC_ASSERT_MAIN_THREAD();
    if (level == 0) {
        end();
        return;
    }
    if (level >= scenesStack_.size()) return;
    while (scenesStack_.size() > level) {
        const RefPtr<CCScene> top = std::move(scenesStack_.back());
        scenesStack_.pop_back();
        if (top->isRunning()) {
            top->onExitTransitionDidStart();
            top->onExit();
        }
        top->cleanup();
    }
    nextScene_ = scenesStack_.back().get();
    sendCleanupToScene_ = false;
}

void CCDirector::setNextScene() {
    engine::markNeedsRedraw();
    const RefPtr<CCScene> next = retainRef(std::exchange(nextScene_, nullptr));
    // A scene that replaced itself, or was pushed over and popped back in the
    // same frame, simply goes on running.
    if (next == runningScene_) return;

    const bool runningIsTransition = runningScene_ && runningScene_->isTransition();
    const bool nextIsTransition = next->isTransition();
    if (runningScene_ && !nextIsTransition) {
        // A scene that already left (popToSceneStackLevel) does not leave
        // twice, and one still on the stack keeps its actions and timers.
        if (runningScene_->isRunning()) {
            runningScene_->onExitTransitionDidStart();
            runningScene_->onExit();
        }
        const bool stillStacked =
            std::find(scenesStack_.begin(), scenesStack_.end(), runningScene_) != scenesStack_.end();
        if (sendCleanupToScene_ && !stillStacked) runningScene_->cleanup();
    }
    runningScene_ = next;
    if (!runningIsTransition) {
        runningScene_->onEnter();
        runningScene_->onEnterTransitionDidFinish();
    }
}

// ---- frame and time ----------------------------------------------------------------------

void CCDirector::startAnimation() {
    nextDeltaTimeZero_ = true;
    // What the window showed while the frames stood still may be gone.
    engine::markNeedsRedraw();
}

void CCDirector::calculateDeltaTime() {
    const double time = now();
    if (nextDeltaTimeZero_) {
        dt_ = 0;
        nextDeltaTimeZero_ = false;
    } else {
        dt_ = std::max(0.0, time - lastUpdate_);
    }
    lastUpdate_ = time;
}

void CCDirector::pause() {
    CC_ASSERT_MAIN_THREAD();
    changePaused(true);
}

void CCDirector::resume() {
    CC_ASSERT_MAIN_THREAD();
    changePaused(false);
}

void CCDirector::changePaused(bool paused) {
    // Asked from an observer of the notices of a change under way: heard
    // once that change is complete. Carried out at once it would restart
    // the display link inside the restart, store the paused interval as the
    // one to come back to, and nest a second pair of notices inside the
    // first.
    if (changingPaused_) {
        pausedAskedFor_ = paused;
        return;
    }
    struct Changing {
        CCDirector& director;
        explicit Changing(CCDirector& d) : director(d) { director.changingPaused_ = true; }
        ~Changing() {
            director.changingPaused_ = false;
            director.pausedAskedFor_.reset();
        }
        Changing(const Changing&) = delete;
        Changing& operator=(const Changing&) = delete;
    } changing(*this);
    // Each change asked for during the one before is carried out in turn, as
    // a change of its own; the state last asked for is the one left.
    std::optional<bool> next = paused;
    while (next && *next != isPaused_) {
        pausedAskedFor_.reset();
        if (*next) {
            oldAnimationInterval_ = animationInterval_;
            setAnimationInterval(kCCDirectorPausedInterval);
            setIsPaused(true);
        } else {
            setAnimationInterval(oldAnimationInterval_);
            lastUpdate_ = now();
            setIsPaused(false);
            dt_ = 0;
        }
        next = pausedAskedFor_;
    }
}

void CCDirector::setIsPaused(bool paused) {
    // The director as the notices' object, whichever subclass posts.
    const void* const self = static_cast<const CCDirector*>(this);
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.post(kCCDirectorWillChangeIsPausedNotification, self);
    isPaused_ = paused;
    center.post(kCCDirectorDidChangeIsPausedNotification, self);
}

// ---- statistics ---------------------------------------------------------------------------

namespace {

constexpr const char* kStatsTextureKey = "cc_fps_images";

} // namespace

void CCDirector::getFPSImageData(const unsigned char** data, std::uint64_t* length) const {
    if (data) *data = ccStatsImageData;
    if (length) *length = statsImageLength();
}

CCLabelAtlas* CCDirector::FPSLabel() const noexcept {
    return FPSLabel_.get();
}

CCLabelAtlas* CCDirector::SPFLabel() const noexcept {
    return SPFLabel_.get();
}

CCLabelAtlas* CCDirector::drawsLabel() const noexcept {
    return drawsLabel_.get();
}

void CCDirector::setDisplayStats(bool display) {
    // On, the labels show from the next frame; off, they must leave it.
    if (display != displayStats_) engine::markNeedsRedraw();
    displayStats_ = display;
    if (display && !FPSLabel_) createStatsLabel();
}

void CCDirector::createStatsLabel() {
    if (FPSLabel_ && SPFLabel_) {
        FPSLabel_ = SPFLabel_ = drawsLabel_ = nullptr;
        CCTextureCache::sharedTextureCache()->removeTextureForKey(kStatsTextureKey);
        CCFileUtils::sharedFileUtils()->purgeCachedEntries();
    }
    // A texture only for statistics that are shown, on a view that draws
    // them.
    if (!displayStats_ || !view_) return;

    const unsigned char* data = nullptr;
    std::uint64_t length = 0;
    getFPSImageData(&data, &length);
    std::string why;
    const std::optional<platform::Image> image =
        platform::decodePNG(std::span(data, static_cast<std::size_t>(length)), &why);
    if (!image) {
        ccLog(CCLogLevel::Error, CCLogItem::DIRECTOR_STATS_IMAGE_FAILED,
              "CCDirector: the statistics image: %s", why.c_str());
        return;
    }
    const CCPixelFormat saved = CCTexture2D::defaultAlphaPixelFormat();
    CCTexture2D::setDefaultAlphaPixelFormat(CCPixelFormatRGBA4444);
    const RefPtr<CCTexture2D> texture =
        CCTextureCache::sharedTextureCache()->addCGImage(&*image, kStatsTextureKey);
    const auto label = [&](std::string_view text) {
        using Init = bool (CCLabelAtlas::*)(std::string_view, CCTexture2D*, unsigned long, unsigned long,
                                            unsigned long);
        return makeInit<CCLabelAtlas>(static_cast<Init>(&CCLabelAtlas::initWithString), text, texture.get(),
                                      12UL, 32UL, static_cast<unsigned long>('.'));
    };
    FPSLabel_ = label("00.0");
    SPFLabel_ = label("0.000");
    drawsLabel_ = label("000");
    CCTexture2D::setDefaultAlphaPixelFormat(saved);
    if (!FPSLabel_ || !SPFLabel_ || !drawsLabel_) {
        FPSLabel_ = SPFLabel_ = drawsLabel_ = nullptr;
        return;
    }
    drawsLabel_->setPosition(ccp(0, 34));
    SPFLabel_->setPosition(ccp(0, 17));
    FPSLabel_->setPosition(ccp(0, 0));
}

void CCDirector::showStats() {
    ++frames_;
    accumDt_ += dt_;
    if (accumDt_ > static_cast<double>(0.1f)) {
        frameRate_ = static_cast<double>(frames_) / accumDt_;
        frames_ = 0;
        accumDt_ = 0;
        if (FPSLabel_ && SPFLabel_ && drawsLabel_) {
            SPFLabel_->setString(ccFormat("%.3f", secondsPerFrame_));
            FPSLabel_->setString(ccFormat("%.1f", frameRate_));
            drawsLabel_->setString(ccFormat("%4lu", static_cast<unsigned long>(CCDrawCallCount)));
        }
    }
    if (drawsLabel_) drawsLabel_->visit();
    if (FPSLabel_) FPSLabel_->visit();
    if (SPFLabel_) SPFLabel_->visit();
    CCDrawCallCount = 0;
}

void CCDirector::calculateMPF() {
    secondsPerFrame_ = static_cast<float>(now() - lastUpdate_);
}

// ---- shutdown and memory ---------------------------------------------------------------

void CCDirector::end() {
    CC_ASSERT_MAIN_THREAD();
    const RefPtr<CCDirector> self = retainRef(this);
    if (const RefPtr<CCScene> running = std::move(runningScene_)) {
        if (running->isRunning()) {
            running->onExitTransitionDidStart();
            running->onExit();
        }
        running->cleanup();
    }
    nextScene_ = nullptr;
    const std::vector<RefPtr<CCScene>> stack = std::exchange(scenesStack_, {});
    stopAnimation();
    FPSLabel_ = SPFLabel_ = drawsLabel_ = nullptr;
    delegate_ = nullptr;
    setView(nullptr);

    // The caches, users first (animations before the frames they hold,
    // frames before their textures), as the table of shared objects lists them.
    engine::sharedObjects().purgeOnEnd();

    glCacheReset();
    CC_LOG_GL_ERROR("-[CCDirector end]");
}

void CCDirector::purgeCachedData() {
    CC_ASSERT_MAIN_THREAD();
    engine::sharedObjects().purgeOnMemoryWarning();
}

// ============================================================================
// CCDirectorIOS

CCDirectorIOS::CCDirectorIOS() = default;

bool CCDirectorIOS::init() {
    if (!CCDirector::init()) return false;
    engine::context().contentScaleFactor = 1;
    isContentScaleSupported_ = false;
    touchDispatcher_ = CCTouchDispatcher::dispatcher();
    runningThread_ = std::this_thread::get_id();
    detectPhoneXConfig();
    publishContext();
    return true;
}

CCDirectorIOS::~CCDirectorIOS() {
    // The view does not keep its touch delegate alive.
    if (view_ && view_->touchDelegate() == touchDispatcher_.get()) view_->setTouchDelegate(nullptr);
}

CCTouchDispatcher* CCDirectorIOS::touchDispatcher() const {
    return touchDispatcher_.get();
}

void CCDirectorIOS::setTouchDispatcher(CCTouchDispatcher* dispatcher) {
    if (dispatcher == touchDispatcher_.get()) return;
    if (view_ && view_->touchDelegate() == touchDispatcher_.get()) view_->setTouchDelegate(dispatcher);
    touchDispatcher_ = retainRef(dispatcher);
}

CGSize CCDirectorIOS::winSize() const {
    return isPhoneX_ ? winSizePhoneX_ : winSizeInPoints_;
}

void CCDirectorIOS::detectPhoneXConfig() {
    const platform::Size screen = platform::currentDevice().screenSize;
    const double w = screen.width, h = screen.height;
    if (w > 0 && h > 0) {
        if (w < h) {
            if (h / w > 2) {
                isPhoneX_ = 1;
                winSizePhoneX_ = CGSizeMake(320, h * 320 / w);
            }
        } else if (w / h > 2) {
            isPhoneX_ = 1;
            winSizePhoneX_ = CGSizeMake(w * 320 / h, 320);
        }
    }
    if (isPhoneX_) ScreenInfo::configScreenAsPhoneX();
}

void CCDirectorIOS::setProjection(int projection) {
    // Grids and render textures give the screen its projection back on
    // every visit: only another mode changes what the next frame shows.
    if (projection != projection_) engine::markNeedsRedraw();
    detectPhoneXConfig();
    if (isPhoneX_) {
        setPhoneXProjection(projection);
        return;
    }
    const platform::DeviceProfile& device = platform::currentDevice();
    const double base = device.idiom != platform::UserInterfaceIdiom::Phone ? 768 : 320;
    const double w = device.screenSize.width, h = device.screenSize.height;
    winSizeInPoints_ = h > w ? CGSizeMake(base, h * base / w) : CGSizeMake(w * base / h, base);
    engine::context().winSize = winSize();
    setViewport();

    const float width = static_cast<float>(winSizeInPoints_.width);
    const float height = static_cast<float>(winSizeInPoints_.height);
    switch (projection) {
    case CCProjection2D: {
        kmMat4 ortho;
        mat4MakeOrtho(&ortho, 0, width, 0, height, -1024, 1024);
        matrixModeSelect(kMatrixModeProjection);
        matrixModeLoadIdentity();
        matrixModeMultiply(&ortho);
        matrixModeSelect(kMatrixModeModelView);
        matrixModeLoadIdentity();
        break;
    }
    case CCProjection3D: {
        const float zeye = getZEye();
        kmMat4 perspective;
        matrixModeSelect(kMatrixModeProjection);
        matrixModeLoadIdentity();
        // A window with no size yet has no perspective: the identity stays.
        if (mat4MakePerspective(&perspective, 60, width / height, 0.1f, zeye * 2))
            matrixModeMultiply(&perspective);
        kmVec3 eye, center, up;
        vec3Fill(&eye, width / 2, height / 2, zeye);
        vec3Fill(&center, width / 2, height / 2, 0);
        vec3Fill(&up, 0, 1, 0);
        kmMat4 lookAt;
        mat4MakeLookAt(&lookAt, &eye, &center, &up);
        matrixModeSelect(kMatrixModeModelView);
        matrixModeLoadIdentity();
        matrixModeMultiply(&lookAt);
        break;
    }
    case CCProjectionCustom:
        if (delegate_) delegate_->updateProjection();
        break;
    default:
        break;
    }
    projection_ = projection;
}

void CCDirectorIOS::setPhoneXProjection(int projection) {
    const CGSize size = winSize();
    engine::context().winSize = size;
    setViewport();
    kmMat4 ortho;
    mat4MakeOrtho(&ortho, 0, static_cast<float>(size.width), 0, static_cast<float>(size.height), -1024, 1024);
    matrixModeSelect(kMatrixModeProjection);
    matrixModeLoadIdentity();
    matrixModeMultiply(&ortho);
    matrixModeSelect(kMatrixModeModelView);
    matrixModeLoadIdentity();
    projection_ = projection;
}

void CCDirectorIOS::setViewport() {
    ccgl::flushQuadBatch();
    glViewport(0, 0, static_cast<GLsizei>(winSizeInPixels_.width),
               static_cast<GLsizei>(winSizeInPixels_.height));
}

void CCDirectorIOS::runWithScene(CCScene* scene) {
    CC_ASSERT_MAIN_THREAD();
    pushScene(scene);
    // The first scene is drawn at once; the display link starts when the
    // view appears.
    drawScene();
}

double CCDirectorIOS::contentScaleFactor() const {
    return engine::context().contentScaleFactor;
}

void CCDirectorIOS::setContentScaleFactor(double scale) {
    if (scale == contentScaleFactor()) return;
    engine::markNeedsRedraw();
    winSizeInPixels_ = CGSizeMake(winSizeInPoints_.width * scale, winSizeInPoints_.height * scale);
    engine::context().contentScaleFactor = static_cast<float>(scale);
    if (view_) updateContentScaleFactor();
    setProjection(projection_);
}

void CCDirectorIOS::updateContentScaleFactor() {
    view_->setContentScaleFactor(contentScaleFactor());
    isContentScaleSupported_ = true;
}

bool CCDirectorIOS::enableRetinaDisplay(bool enabled) {
    const double scale = contentScaleFactor();
    if (enabled && scale == 2) return true;
    if (!enabled && scale == 1) return true;
    // The view's scale is the drawable's: no view, nothing to scale.
    if (!view_) return false;
    if (platform::currentDevice().scale == 1) return false;
    setContentScaleFactor(enabled ? 2 : 1);
    CCFileUtils::sharedFileUtils()->buildSearchResolutionsOrder();
    createStatsLabel();
    return true;
}

void CCDirectorIOS::reshapeProjection(CGSize /*size*/) {
    engine::markNeedsRedraw();
    const CGSize bounds = view_ ? view_->bounds().size : CGSizeZero;
    const double scale = contentScaleFactor();
    setWinSizes(bounds, CGSizeMake(bounds.width * scale, bounds.height * scale));
    setProjection(projection_);
    if (delegate_) delegate_->directorDidReshapeProjection(this);
}

CGPoint CCDirectorIOS::convertToGL(CGPoint viewPoint) {
    const CGSize bounds = view_ ? view_->bounds().size : CGSizeZero;
    if (bounds.width <= 0 || bounds.height <= 0) return CGPointZero;
    kmMat4 projection, modelView, transform, inverse;
    matrixModeGetTop(kMatrixModeProjection, &projection);
    matrixModeGetTop(kMatrixModeModelView, &modelView);
    mat4Multiply(&transform, &projection, &modelView);
    if (!mat4Invert(&inverse, &transform)) return CGPointZero;
    const float z = transform.mat[14] / transform.mat[15];
    kmVec3 clip, gl;
    vec3Fill(&clip, static_cast<float>(2 * viewPoint.x / bounds.width - 1),
             static_cast<float>(1 - 2 * viewPoint.y / bounds.height), z);
    vec3TransformPoint(&gl, &clip, &inverse);
    return ccp(gl.x, gl.y);
}

CGPoint CCDirectorIOS::convertToUI(CGPoint glPoint) {
    const CGSize bounds = view_ ? view_->bounds().size : CGSizeZero;
    kmMat4 projection, modelView, transform;
    matrixModeGetTop(kMatrixModeProjection, &projection);
    matrixModeGetTop(kMatrixModeModelView, &modelView);
    mat4Multiply(&transform, &projection, &modelView);
    kmVec3 point, clip;
    vec3Fill(&point, static_cast<float>(glPoint.x), static_cast<float>(glPoint.y), 0);
    vec3TransformPoint(&clip, &point, &transform);
    return ccp(bounds.width * (clip.x * 0.5f + 0.5f), bounds.height * (-clip.y * 0.5f + 0.5f));
}

CGPoint CCDirectorIOS::convertTouchToGL(const CCTouch* touch) {
    return touch ? convertToGL(touch->locationInView()) : CGPointZero;
}

void CCDirectorIOS::end() {
    touchDispatcher_->removeAllDelegates();
    CCDirector::end();
}

void CCDirectorIOS::setView(CCGLView* view) {
    if (view == view_.get()) return;
    // The old view does not keep its touch delegate alive: it lets go of it.
    if (view_ && view_->touchDelegate() == touchDispatcher_.get()) view_->setTouchDelegate(nullptr);
    CCDirector::setView(view);
    if (!view) return;
    const double scale = contentScaleFactor();
    winSizeInPixels_ = CGSizeMake(winSizeInPoints_.width * scale, winSizeInPoints_.height * scale);
    if (scale != 1) updateContentScaleFactor();
    view->setTouchDelegate(touchDispatcher_.get());
    touchDispatcher_->setDispatchEvents(true);
}

bool CCDirectorIOS::shouldAutorotateToInterfaceOrientation(long orientation) {
    return delegate_ ? delegate_->shouldAutorotateToInterfaceOrientation(orientation) : true;
}

void CCDirectorIOS::viewWillAppear(bool /*animated*/) {
    startAnimation();
}

void CCDirectorIOS::viewDidDisappear(bool /*animated*/) {
    stopAnimation();
}

void CCDirectorIOS::didReceiveMemoryWarning() {
    purgeCachedData();
}

void CCDirectorIOS::getFPSImageData(const unsigned char** data, std::uint64_t* length) const {
    switch (CCConfiguration::sharedConfiguration()->runningDevice()) {
    case kCCDevicePhone480HD:
    case kCCDevicePhoneHD:
    case kCCDeviceTabletHD:
        if (data) *data = ccStatsImageHDData;
        if (length) *length = statsImageHDLength();
        return;
    default:
        CCDirector::getFPSImageData(data, length);
        return;
    }
}

void CCDirectorIOS::drawScene() {
    CC_ASSERT_MAIN_THREAD();
    // The frame may end the director (a last scene popped from a timer) or
    // drop the shared one: it lives to the end of the frame.
    const RefPtr<CCDirector> self = retainRef<CCDirector>(this);
    calculateDeltaTime();
    if (view_) view_->makeContextCurrent();
    if (!isPaused_ && scheduler_) scheduler_->update(dt_);
    // The sprites the scheduler's callbacks may have queued go out first.
    ccgl::flushQuadBatch();

    // A tick on which nothing shown changed draws nothing and leaves the
    // window as it is: the frame it would draw is the one on screen. The
    // statistics change on their own; a window that lost its contents
    // (exposed, resized) is drawn again whatever the scene did.
    // The window's question is answered whatever else draws the frame: left
    // standing, it would bring every firing forward (wakeIfNeeded).
    const bool windowLostItsFrame = view_ && view_->takeNeedsDisplay();
    const bool draw =
        drawsEveryFrame_ || displayStats_ || nextScene_ || engine::needsRedraw() || windowLostItsFrame;
    if (draw) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (nextScene_) setNextScene();
        engine::clearNeedsRedraw();

        matrixModeSelect(kMatrixModeModelView);
        matrixModePush();
        if (runningScene_) runningScene_->visit();
        if (notificationNode_) notificationNode_->visit();
        // The last sprites of the scene are drawn before the statistics count
        // the frame's draw calls.
        ccgl::flushQuadBatch();
        if (displayStats_) showStats();
        matrixModePop();
        // What the drawing itself marked is in this frame.
        engine::endFrameRedraw();
    }

    // Frames count ticks, drawn or not: the shaders' time base and whoever
    // waits for a number of frames see the same count either way.
    engine::context().totalFrames = ++totalFrames_;
    if (draw) {
        ++drawnFrames_;
        if (view_) view_->swapBuffers();
    }
    if (displayStats_) calculateMPF();
}

// ============================================================================
// CCDirectorDisplayLink

CCDirectorDisplayLink::CCDirectorDisplayLink() = default;

RefPtr<CCDirectorDisplayLink> CCDirectorDisplayLink::director() {
    return makeInit<CCDirectorDisplayLink>(&CCDirectorDisplayLink::init);
}

CCDirectorDisplayLink::~CCDirectorDisplayLink() {
    if (displayLink_) displayLink_->invalidate();
    if (displayLinkLoop_) displayLinkLoop_->removeObservers(this);
}

void CCDirectorDisplayLink::startAnimation() {
    CC_ASSERT_MAIN_THREAD();
    CCDirector::startAnimation();
    if (isAnimating_) return;
    platform::RunLoop* loop = platform::RunLoop::mainRunLoop();
    if (!loop) {
        ccLog(CCLogLevel::Error, CCLogItem::DIRECTOR_NO_RUN_LOOP, nullptr);
        return;
    }
    startDisplayLink(*loop);
}

void CCDirectorDisplayLink::startDisplayLink(platform::RunLoop& loop) {
    lastUpdate_ = now();
    displayLink_ = platform::DisplayLink::create([this](platform::DisplayLink& link) { mainLoop(link); });
    // Never fewer than one refresh per frame, however short the interval.
    displayLink_->setFrameInterval(platform::DisplayLink::refreshesForInterval(animationInterval_));
    displayLink_->addToRunLoop(loop);
    displayLinkLoop_ = &loop;
    // The wake looks at what the whole pass left, so it runs after every
    // other observer: one of them (the engine host's, which calls the
    // program's callback while nothing ticks) may start an action or a
    // timer, and a wake that ran before it would leave that work waiting
    // for the next pass, a second later or never. Running last keeps the
    // rule in one place; waking from every call that adds work (the
    // scheduler, the action manager, the redraw marks, a scene change) would
    // spread it over each of them, and a window that lost what it showed
    // tells no engine call at all: the pass's look is needed anyway.
    loop.addObserver(
        this, [this] { wakeIfNeeded(); }, platform::ObserverOrder::AfterOthers);
    isAnimating_ = true;
}

void CCDirectorDisplayLink::restartDisplayLink(platform::RunLoop& loop) {
    stopAnimation();
    CCDirector::startAnimation();
    startDisplayLink(loop);
}

void CCDirectorDisplayLink::threadMainLoop() {
    CC_ASSERT_MAIN_THREAD();
    platform::RunLoop* loop = platform::RunLoop::currentRunLoop();
    if (!loop) {
        ccLog(CCLogLevel::Error, CCLogItem::DIRECTOR_NO_RUN_LOOP, nullptr);
        return;
    }
    if (!displayLink_ || displayLinkLoop_ != loop) restartDisplayLink(*loop);
    loop->run();
}

void CCDirectorDisplayLink::stopAnimation() {
    CC_ASSERT_MAIN_THREAD();
    if (!isAnimating_) return;
    if (displayLink_) {
        // The ticks a sleeping link left out until now were frames.
        totalFrames_ += static_cast<std::uint64_t>(displayLink_->firingsMissedWhilePaused());
        engine::context().totalFrames = totalFrames_;
        displayLink_->invalidate();
    }
    displayLink_.reset();
    if (displayLinkLoop_) displayLinkLoop_->removeObservers(this);
    displayLinkLoop_ = nullptr;
    isAnimating_ = false;
}

void CCDirectorDisplayLink::setAnimationInterval(double interval) {
    animationInterval_ = interval;
    engine::context().animationInterval = interval;
    if (displayLink_) {
        // Restarted on the loop it fires on (the main loop, or the loop of
        // the thread that drives the director).
        restartDisplayLink(*displayLinkLoop_);
    }
}

void CCDirectorDisplayLink::mainLoop(platform::DisplayLink& link) {
    drawScene();
    // The frame may have stopped or restarted the link, or ended the director.
    if (sleepsWhenIdle_ && displayLink_.get() == &link && hasNothingToDo()) link.pause();
}

bool CCDirectorDisplayLink::hasNothingToDo() const {
    if (drawsEveryFrame_ || displayStats_ || nextScene_ || engine::needsRedraw()) return false;
    if (view_ && view_->needsDisplay()) return false;
    // A paused director's frames run nothing of the scheduler's.
    if (isPaused_ || !scheduler_) return true;
    // The action manager is always scheduled; it has work only while an
    // action runs.
    if (scheduler_->hasWorkBesides(actionManager_.get())) return false;
    return !actionManager_ || !actionManager_->hasRunningActions();
}

void CCDirectorDisplayLink::setSleepsWhenIdle(bool sleeps) {
    CC_ASSERT_MAIN_THREAD();
    sleepsWhenIdle_ = sleeps;
    if (!sleeps && displayLink_) displayLink_->resume();
}

bool CCDirectorDisplayLink::isSleeping() const {
    return displayLink_ && displayLink_->isPaused();
}

void CCDirectorDisplayLink::wakeIfNeeded() {
    if (!displayLink_) return;
    // A window that lost what it showed (shown again, exposed, resized) is
    // drawn at the next refresh, not at the director's next tick: paused,
    // the director ticks 4 times a second, and a window coming back would
    // stay black for up to a quarter of a second (longer where the window
    // manager's own drawing of it comes after the first frame).
    if (view_ && view_->needsDisplay()) {
        displayLink_->fireSoon();
        return;
    }
    if (displayLink_->isPaused() && !hasNothingToDo()) displayLink_->resume();
}

void CCDirectorDisplayLink::calculateDeltaTime() {
    const double timestamp = displayLink_ ? displayLink_->timestamp() : 0;
    if (const long long slept = displayLink_ ? displayLink_->firingsLeftOut() : 0; slept > 0) {
        // The ticks slept through were ticks with nothing to do: they count
        // as frames, and this one follows the last of them.
        totalFrames_ += static_cast<std::uint64_t>(slept);
        if (lastDisplayTime_ != 0) lastDisplayTime_ = displayLink_->lastLeftOutTime();
    }
    if (nextDeltaTimeZero_ || lastDisplayTime_ == 0) {
        dt_ = 0;
        nextDeltaTimeZero_ = false;
    } else {
        dt_ = std::max(0.0, timestamp - lastDisplayTime_);
    }
    lastDisplayTime_ = timestamp;
    if (displayStats_) lastUpdate_ = now();
}

long CCDirectorDisplayLink::frameInterval() const {
    return displayLink_ ? displayLink_->frameInterval() : 0;
}
