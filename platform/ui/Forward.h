// Every class of the interface layer, declared, so headers include little.
#pragma once

#include <memory>

namespace murrex::platform::ui {

struct Point;
struct Size;
struct Rect;
struct EdgeInsets;
struct AffineTransform;
struct Color;
class Font;
class Image;
class AttributedString;
class GraphicsContext;
class Responder;
class View;
class Window;
class Screen;
class StatusBar;
class Touch;
class Control;
class Label;
class Button;
class ImageView;
class TextField;
class TextView;
class Switch;
class Slider;
class SegmentedControl;
class PageControl;
class ActivityIndicatorView;
class ProgressView;
class PickerView;
class DatePicker;
class SearchBar;
class ScrollView;
class TableView;
class TableViewCell;
class CollectionView;
class CollectionViewCell;
class GestureRecognizer;
class GestureRecognizerDelegate;
class TapGestureRecognizer;
class LongPressGestureRecognizer;
class SwipeGestureRecognizer;
class PanGestureRecognizer;
class ViewController;
class NavigationController;
class NavigationBar;
class NavigationItem;
class BarButtonItem;
class TabBarController;
class TabBar;
class TabBarItem;
class AlertView;
class ActionSheet;
class MenuController;
class KeyboardPanel;
class Pasteboard;
class ProgressHUD;
class WebView;
class ImagePickerController;
class Animator;
class EventDispatcher;
class HeadlessDriver;

template<typename T>
using Ref = std::shared_ptr<T>;

// Views and controllers live in shared ownership (a superview, a controller
// or a member holds them); make<T>() is the one way to create them.
template<typename T, typename... Args>
Ref<T> make(Args&&... args) { return std::make_shared<T>(std::forward<Args>(args)...); }

}
