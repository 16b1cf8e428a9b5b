/*
 * Implements the grid actions and the amplitude modifiers. CCGridAction keeps the grid size, and
 * on start it either takes over the node's grid when a reuse is pending or installs a fresh grid
 * from the subclass's grid() and switches it on. The 3D and tiled subclasses find the node's grid
 * of their kind by dynamic_cast and read or write its vertices or tiles, giving zero values when
 * there is none. An amplitude modifier starts its inner action on the same target, and on each
 * update sets the inner action's amplitude rate from rateAt(t) before passing t on. CCReuseGrid
 * adds to an active grid's reuse count, which the next grid action's start checks, and CCStopGrid
 * switches the grid off.
 */
#include "engine/effects/CCActionGrid.h"

#include <cmath>
#include <typeinfo>

#include "engine/nodes/CCNode.h"

// ---- the amplitude of interval actions ---------------------------------------------

void CCActionInterval::setAmplitudeRate(float /*rate*/) {
    // The base action has no amplitude, so an amplitude modifier wrapped around an action that
    // does not override this throws on its first update.
    throw CCException("IntervalAction (Amplitude)", "Abstract class needs implementation");
}

float CCActionInterval::getAmplitudeRate() const {
    throw CCException("IntervalAction (Amplitude)", "Abstract class needs implementation");
}

// ---- CCGridAction -------------------------------------------------------------------

RefPtr<CCGridAction> CCGridAction::actionWithDuration(double duration, CGSize gridSize) {
    // The cast picks the two-argument initWithDuration from among the overloads that the
    // using-declaration brings in.
    return makeInit<CCGridAction>(
        static_cast<bool (CCGridAction::*)(double, CGSize)>(&CCGridAction::initWithDuration), duration,
        gridSize);
}

RefPtr<CCGridAction> CCGridAction::actionWithSize(CGSize gridSize, double duration) {
    return actionWithDuration(duration, gridSize);
}

bool CCGridAction::initWithDuration(double duration, CGSize gridSize) {
    // On a failed base init, the grid size is left unset and the caller gets false.
    if (!CCActionInterval::initWithDuration(duration)) return false;
    gridSize_ = gridSize;
    return true;
}

RefPtr<CCGridBase> CCGridAction::grid() const {
    // Because startWithTarget calls grid() first, a plain CCGridAction made by actionWithDuration
    // throws as soon as it starts.
    throw CCException("GridBase", "Abstract class needs implementation");
}

RefPtr<CCAction> CCGridAction::copy() const {
    return copyAs<CCGridAction>();
}

RefPtr<CCFiniteTimeAction> CCGridAction::reverse() const {
    // The copy is unstarted, so the reverse does not share any progress with this action.
    auto copied = copy();
    return CCReverseTime::actionWithAction(static_cast<CCFiniteTimeAction*>(copied.get()));
}

CCGridBase* CCGridAction::targetGrid() const {
    const CCNode* node = targetNode();
    // Null when there is no target node, or when the node has no grid.
    return node ? node->grid() : nullptr;
}

void CCGridAction::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // Made first, so that its kind can be compared with the node's grid.
    RefPtr<CCGridBase> newGrid = grid();
    CCNode* node = targetNode();
    CCGridBase* oldGrid = node->grid();
    // The reuse path: the node keeps its grid with its current vertices, and the freshly made grid
    // is dropped. For example, Waves3D at 15 × 10, then ReuseGrid(1), then Lens3D at 15 × 10
    // matches; a Lens3D at 10 × 10 would throw.
    if (oldGrid && oldGrid->reuseGrid() > 0) {
        // typeid compares the dynamic types, so a CCGrid3D never matches a CCTiledGrid3D, and a
        // null new grid never matches anything.
        const bool sameKind = newGrid && typeid(*oldGrid) == typeid(*newGrid);
        if (!oldGrid->active() || !CGSizeEqualToSize(oldGrid->gridSize(), gridSize_) || !sameKind)
            throw CCException("GridBase", "Cannot reuse grid");
        oldGrid->reuse();
        return;
    }
    // The old grid is switched off before it is replaced, so it does not stay active once the node
    // drops it.
    if (oldGrid && oldGrid->active()) oldGrid->setActive(false);
    node->setGrid(newGrid.get());
    // A grid that could not be made (no texture, a mesh too large) leaves the
    // node undistorted; the effects then find no grid and change nothing.
    if (newGrid) newGrid->setActive(true);
}

// ---- CCGrid3DAction -----------------------------------------------------------------

RefPtr<CCGrid3DAction> CCGrid3DAction::actionWithDuration(double duration, CGSize gridSize) {
    return makeInit<CCGrid3DAction>(
        static_cast<bool (CCGridAction::*)(double, CGSize)>(&CCGridAction::initWithDuration), duration,
        gridSize);
}

RefPtr<CCGridBase> CCGrid3DAction::grid() const {
    return CCGrid3D::gridWithSize(gridSize());
}

CCGrid3D* CCGrid3DAction::mesh() const {
    // A tiled grid on the node yields null here, so the vertex accessors below read zeros and
    // their writes are dropped.
    return dynamic_cast<CCGrid3D*>(targetGrid());
}

ccVertex3F CCGrid3DAction::vertex(CGPoint position) const {
    const CCGrid3D* g = mesh();
    return g ? g->vertex(position) : ccVertex3F{};
}

ccVertex3F CCGrid3DAction::originalVertex(CGPoint position) const {
    const CCGrid3D* g = mesh();
    return g ? g->originalVertex(position) : ccVertex3F{};
}

void CCGrid3DAction::setVertex(CGPoint position, ccVertex3F vertex) {
    if (CCGrid3D* g = mesh()) g->setVertex(position, vertex);
}

// ---- CCTiledGrid3DAction ------------------------------------------------------------

RefPtr<CCTiledGrid3DAction> CCTiledGrid3DAction::actionWithDuration(double duration, CGSize gridSize) {
    return makeInit<CCTiledGrid3DAction>(
        static_cast<bool (CCGridAction::*)(double, CGSize)>(&CCGridAction::initWithDuration), duration,
        gridSize);
}

RefPtr<CCGridBase> CCTiledGrid3DAction::grid() const {
    return CCTiledGrid3D::gridWithSize(gridSize());
}

CCTiledGrid3D* CCTiledGrid3DAction::tiles() const {
    // A continuous mesh on the node yields null here, so the tile accessors read zero quads and
    // their writes are dropped.
    return dynamic_cast<CCTiledGrid3D*>(targetGrid());
}

ccQuad3 CCTiledGrid3DAction::tile(CGPoint position) const {
    const CCTiledGrid3D* g = tiles();
    return g ? g->tile(position) : ccQuad3{};
}

ccQuad3 CCTiledGrid3DAction::originalTile(CGPoint position) const {
    const CCTiledGrid3D* g = tiles();
    return g ? g->originalTile(position) : ccQuad3{};
}

void CCTiledGrid3DAction::setTile(CGPoint position, ccQuad3 coords) {
    if (CCTiledGrid3D* g = tiles()) g->setTile(position, coords);
}

// ---- amplitude modifiers ------------------------------------------------------------

bool CCAmplitudeModifier::initWithAction(CCActionInterval* action, double duration) {
    // A null inner action fails the init, since update and startWithTarget dereference other_
    // without checking it.
    if (!action || !CCActionInterval::initWithDuration(duration)) return false;
    rate_ = 1;
    // The modifier holds a reference on the inner action for its own lifetime.
    other_ = retainRef(action);
    return true;
}

void CCAmplitudeModifier::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // The inner action starts on the same target, so it is the inner action that installs or
    // reuses the grid.
    other_->startWithTarget(target);
}

void CCAmplitudeModifier::update(double t) {
    // The rate is set before the inner update, so the vertices computed for t already use this
    // rate.
    other_->setAmplitudeRate(rateAt(t));
    other_->update(t);
}

namespace {

template <class T> RefPtr<T> makeModifier(CCActionInterval* action, double duration) {
    return makeInit<T>(&CCAmplitudeModifier::initWithAction, action, duration);
}

template <class T> RefPtr<T> copyModifier(const CCAmplitudeModifier& m) {
    auto inner = static_pointer_cast<CCActionInterval>(m.innerAction()->copy());
    auto copied = makeModifier<T>(inner.get(), m.duration());
    // makeModifier leaves the rate at 1, so the copy is given this modifier's rate explicitly.
    if (copied) copied->setRate(m.rate());
    return copied;
}

// Around the inner action's reverse; nothing when it has none.
template <class T> RefPtr<CCFiniteTimeAction> reverseModifier(const CCAmplitudeModifier& m) {
    // Yields null when the inner reverse is not an interval action. The reversed modifier starts
    // with rate 1, not with this modifier's rate.
    auto inner = dynamic_pointer_cast<CCActionInterval>(m.innerAction()->reverse());
    if (!inner) return nullptr;
    return makeModifier<T>(inner.get(), m.duration());
}

} // namespace

RefPtr<CCAccelAmplitude> CCAccelAmplitude::actionWithAction(CCActionInterval* action, double duration) {
    return makeModifier<CCAccelAmplitude>(action, duration);
}

RefPtr<CCAction> CCAccelAmplitude::copy() const {
    return copyModifier<CCAccelAmplitude>(*this);
}

RefPtr<CCFiniteTimeAction> CCAccelAmplitude::reverse() const {
    return reverseModifier<CCAccelAmplitude>(*this);
}

float CCAccelAmplitude::rateAt(double t) const {
    // With rate 2 at t = 0.5 this gives 0.25, and it always reaches 1 at t = 1.
    return powf(static_cast<float>(t), rate());
}

RefPtr<CCDeccelAmplitude> CCDeccelAmplitude::actionWithAction(CCActionInterval* action, double duration) {
    return makeModifier<CCDeccelAmplitude>(action, duration);
}

RefPtr<CCAction> CCDeccelAmplitude::copy() const {
    return copyModifier<CCDeccelAmplitude>(*this);
}

RefPtr<CCFiniteTimeAction> CCDeccelAmplitude::reverse() const {
    return reverseModifier<CCDeccelAmplitude>(*this);
}

float CCDeccelAmplitude::rateAt(double t) const {
    // With rate 2 at t = 0.25 this gives 0.75² = 0.5625, and it always reaches 0 at t = 1.
    return powf(static_cast<float>(1 - t), rate());
}

RefPtr<CCAccelDeccelAmplitude> CCAccelDeccelAmplitude::actionWithAction(CCActionInterval* action,
                                                                        double duration) {
    return makeModifier<CCAccelDeccelAmplitude>(action, duration);
}

RefPtr<CCAction> CCAccelDeccelAmplitude::copy() const {
    return copyModifier<CCAccelDeccelAmplitude>(*this);
}

RefPtr<CCFiniteTimeAction> CCAccelDeccelAmplitude::reverse() const {
    return reverseModifier<CCAccelDeccelAmplitude>(*this);
}

float CCAccelDeccelAmplitude::rateAt(double t) const {
    float f = static_cast<float>(t * 2);
    // This folds the second half back onto the first: t = 0.25 and t = 0.75 both give f = 0.5, and
    // t = 0.5 gives f = 1.
    if (f > 1) f = 2 - f;
    return powf(f, rate());
}

// ---- instant grid actions -----------------------------------------------------------

RefPtr<CCAction> CCStopGrid::copy() const {
    // Holds no parameters, so a fresh instance serves as the copy.
    return action();
}

void CCStopGrid::startWithTarget(CCObject* target) {
    CCActionInstant::startWithTarget(target);
    CCGridBase* grid = targetNode()->grid();
    // A missing or already inactive grid is left alone.
    if (grid && grid->active()) grid->setActive(false);
}

RefPtr<CCReuseGrid> CCReuseGrid::actionWithTimes(int times) {
    return makeInit<CCReuseGrid>(&CCReuseGrid::initWithTimes, times);
}

bool CCReuseGrid::initWithTimes(int times) {
    if (!CCActionInstant::init()) return false;
    times_ = times;
    return true;
}

RefPtr<CCAction> CCReuseGrid::copy() const {
    // The copy carries only the count; it does not touch any grid until it starts.
    return actionWithTimes(times_);
}

void CCReuseGrid::startWithTarget(CCObject* target) {
    CCActionInstant::startWithTarget(target);
    CCGridBase* grid = targetNode()->grid();
    // The count is added only when the grid is active. Two ReuseGrid(1) actions in a row raise it
    // by 2, and with no active grid the action does nothing.
    if (grid && grid->active()) grid->setReuseGrid(grid->reuseGrid() + times_);
}
