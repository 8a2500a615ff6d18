#pragma once
// The binding's access to the Java VM: the process's VM handle, the calling thread's JNI
// environment (attaching the thread when it is not attached yet), look-up of a class and one
// of its static methods, and text conversion between UTF-8 and Java strings.
//
// This header is the JNI layer itself, so it speaks JNI types; only the binding's sources
// and its tests include it (AndroidPlatform.h and the app's headers do not).
//
// Threads: every function may be called on any thread. The VM handle is set once, before the
// first call from another thread (JNI_OnLoad, or the embedding test), and never changes.

#include <jni.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace jni {

/// Records the process's VM (JNI_OnLoad does this). Null forgets it and the class loader.
void setJavaVM(JavaVM* vm);
/// Records the class loader of `appClass` (a class of the app's package) for class look-ups:
/// on Android a thread attached from native code sees only the system's classes through
/// FindClass, so the app's own loader is used instead. Call it where the app's classes are
/// visible (JNI_OnLoad). The loader is kept for the rest of the process.
void useClassLoaderOf(JNIEnv* env, jclass appClass);
/// The VM recorded by setJavaVM; null before.
JavaVM* getJavaVM();

/// The calling thread's environment; a thread not yet attached is attached as a daemon
/// thread (so an attached worker never keeps the VM from ending). Null when no VM is known or
/// attaching fails (with a log line).
JNIEnv* getEnv();
/// Detaches the calling thread when this support attached it; a thread the VM made itself
/// (a Java thread, or the thread that created the VM) is left attached. Safe to call twice.
void detachCurrentThread();

/// One call of a static Java method, on the calling thread. The constructor finds the class
/// (slashes, e.g. "org/trel/app/Platform") and its static method with the exact JNI
/// signature; when either is missing the pending Java exception is cleared, one debug line is
/// logged and the call is empty: every call* then does nothing and answers false or null.
/// Texts made with text() and the class reference are local references, deleted when the
/// StaticCall ends, so a thread that never returns to Java (a worker) keeps none.
///
///     jni::StaticCall call("org/trel/app/Platform", "designEvent", "(Ljava/lang/String;F)V");
///     call.callVoid({call.text(name), jni::floatValue(value)});
///
/// Classes are looked up through the class loader recorded by useClassLoaderOf, when there
/// is one, so worker threads attached here find the app's classes.
class StaticCall {
public:
    StaticCall(const char* className, const char* name, const char* signature);
    ~StaticCall();
    StaticCall(const StaticCall&) = delete;
    StaticCall& operator=(const StaticCall&) = delete;

    explicit operator bool() const { return method_ != nullptr; }
    JNIEnv* env() const { return env_; }

    /// A new Java string from UTF-8 (see newString), owned by this call.
    jvalue text(const char* utf8);
    /// Call with the arguments in the signature's order; a Java exception is cleared (and
    /// logged), the answer is then false / null.
    void callVoid(std::initializer_list<jvalue> arguments = {});
    bool callBoolean(std::initializer_list<jvalue> arguments = {});
    /// A local reference the caller deletes.
    jobject callObject(std::initializer_list<jvalue> arguments = {});

private:
    JNIEnv* env_ = nullptr;
    jclass class_ = nullptr;
    jmethodID method_ = nullptr;
    std::vector<jobject> locals_;
};

inline jvalue floatValue(jfloat value) {
    jvalue v;
    v.f = value;
    return v;
}
inline jvalue longValue(jlong value) {
    jvalue v;
    v.j = value;
    return v;
}

/// Clears a pending Java exception, describing it in a log line under `what`; answers
/// whether there was one.
bool clearException(JNIEnv* env, const char* what);

/// A new Java string holding the UTF-8 text (any Unicode, including characters outside the
/// basic plane; malformed bytes become U+FFFD). A local reference; null when out of memory.
jstring newString(JNIEnv* env, const char* utf8);
/// The Java string's characters as UTF-8 ("" for null).
std::string toUtf8(JNIEnv* env, jstring text);

/// Standard UTF-8 ↔ UTF-16, as used above (malformed input becomes U+FFFD).
std::u16string utf8ToUtf16(const std::string& utf8);
std::string utf16ToUtf8(const std::u16string& utf16);

}  // namespace jni
