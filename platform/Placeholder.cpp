// Keeps the platform library non-empty until its first unit lands.
namespace vt::platform { void placeholder() {} }
