/*
 * Connects native threads to the Java VM: the VM pointer yields the calling thread's environment,
 * on which class look-ups, static calls and text conversion run. A StaticCall goes through getEnv,
 * loadClass and the method look-up in that order, and a failed step leaves it empty. Failed Java
 * steps end in clearException, because JNI permits very few calls while an exception is pending.
 * setJavaVM must come first, and useClassLoaderOf before natively attached threads look up app
 * classes. Threads share the atomic VM pointer and the mutex-guarded loader pair, while the
 * attachment flag belongs to one thread.
 */
#include "Classes/platform/android/JniSupport.h"

#include <atomic>
#include <mutex>

#include "engine/base/Log.h"

namespace jni {

namespace {

constexpr const char* kTag = "jni";

std::atomic<JavaVM*> g_vm{nullptr};
// The app's class loader (a global reference) and its loadClass method; set once under the
// mutex, read afterwards by any thread.
std::mutex g_loaderMutex;
// Set and reset together with g_loadClass; null means that look-ups go through FindClass.
jobject g_loader = nullptr;
jmethodID g_loadClass = nullptr;

/// Whether this support attached the calling thread (and so may detach it).
thread_local bool t_attachedHere = false;

// May return null with a Java exception still pending, which the caller has to clear. The result
// is a local reference.
jclass loadClass(JNIEnv* env, const char* className) {
    jobject loader = nullptr;
    jmethodID loadClassMethod = nullptr;
    {
        // The lock covers only the copying of the pair, so no Java code runs while the mutex is
        // held.
        std::lock_guard<std::mutex> lock(g_loaderMutex);
        loader = g_loader;
        loadClassMethod = g_loadClass;
    }
    if (loader == nullptr) return env->FindClass(className);
    // ClassLoader.loadClass expects dots where FindClass expects slashes: "org/trel/app/Platform"
    // becomes "org.trel.app.Platform".
    std::string dotted = className;
    for (char& c : dotted)
        if (c == '/') c = '.';
    jstring name = newString(env, dotted.c_str());
    if (name == nullptr) return nullptr;
    auto* found = static_cast<jclass>(env->CallObjectMethod(loader, loadClassMethod, name));
    env->DeleteLocalRef(name);
    return found;
}

}  // namespace

void setJavaVM(JavaVM* vm) {
    g_vm.store(vm);
    if (vm == nullptr) {
        std::lock_guard<std::mutex> lock(g_loaderMutex);
        g_loader = nullptr;  // the VM that held the reference is gone
        g_loadClass = nullptr;
    }
}

JavaVM* getJavaVM() {
    return g_vm.load();
}

void useClassLoaderOf(JNIEnv* env, jclass appClass) {
    // getClassLoader is an instance method of java.lang.Class, so it is looked up on the class of
    // appClass, not on appClass itself.
    jclass classClass = env->GetObjectClass(appClass);
    jmethodID getClassLoader =
        env->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;");
    jobject loader = getClassLoader ? env->CallObjectMethod(appClass, getClassLoader) : nullptr;
    env->DeleteLocalRef(classClass);
    if (clearException(env, "getClassLoader") || loader == nullptr) return;
    jclass loaderClass = env->GetObjectClass(loader);
    jmethodID loadClassMethod =
        env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    env->DeleteLocalRef(loaderClass);
    if (clearException(env, "ClassLoader.loadClass") || loadClassMethod == nullptr) {
        env->DeleteLocalRef(loader);
        return;
    }
    std::lock_guard<std::mutex> lock(g_loaderMutex);
    // The first loader recorded stays. It needs a global reference because a local one is valid
    // only on this thread and ends with the native call; the method ID is no reference and is
    // stored as it is.
    if (g_loader == nullptr) {
        g_loader = env->NewGlobalRef(loader);
        g_loadClass = loadClassMethod;
    }
    env->DeleteLocalRef(loader);
}

JNIEnv* getEnv() {
    JavaVM* vm = g_vm.load();
    if (vm == nullptr) return nullptr;
    void* env = nullptr;
    const jint state = vm->GetEnv(&env, JNI_VERSION_1_6);
    if (state == JNI_OK) return static_cast<JNIEnv*>(env);
    if (state != JNI_EDETACHED) {
        ENGINE_LOGE(kTag, "GetEnv failed (%d)", static_cast<int>(state));
        return nullptr;
    }
    JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("trel-native"), nullptr};
    if (vm->AttachCurrentThreadAsDaemon(&env, &args) != JNI_OK) {
        ENGINE_LOGE(kTag, "the thread could not be attached to the Java VM");
        return nullptr;
    }
    // Set only after a successful attach, so a thread that GetEnv found attached keeps false and
    // detachCurrentThread leaves it alone.
    t_attachedHere = true;
    return static_cast<JNIEnv*>(env);
}

void detachCurrentThread() {
    JavaVM* vm = g_vm.load();
    if (vm == nullptr || !t_attachedHere) return;
    vm->DetachCurrentThread();
    // Makes a second detach do nothing and lets a later getEnv attach the thread again.
    // Environment pointers obtained before the detach are no longer valid.
    t_attachedHere = false;
}

StaticCall::StaticCall(const char* className, const char* name, const char* signature) {
    env_ = getEnv();
    if (env_ == nullptr) return;
    class_ = loadClass(env_, className);
    // clearException stands first so that it runs even when class_ is null; a failed look-up
    // normally leaves an exception pending.
    if (clearException(env_, className) || class_ == nullptr) {
        ENGINE_LOGD(kTag, "class %s not found", className);
        return;
    }
    method_ = env_->GetStaticMethodID(class_, name, signature);
    if (clearException(env_, name) || method_ == nullptr) {
        method_ = nullptr;
        ENGINE_LOGD(kTag, "method %s.%s%s not found", className, name, signature);
    }
}

// Releases through the stored environment, so the object must end on the thread that built it,
// while that thread is still attached.
StaticCall::~StaticCall() {
    if (env_ == nullptr) return;
    for (jobject local : locals_) env_->DeleteLocalRef(local);
    if (class_ != nullptr) env_->DeleteLocalRef(class_);
}

jvalue StaticCall::text(const char* utf8) {
    jvalue v;
    // Arguments are built before call* tests method_, so this must also work without an
    // environment; Java then would get null.
    v.l = env_ != nullptr ? newString(env_, utf8) : nullptr;
    if (v.l != nullptr) locals_.push_back(v.l);
    return v;
}

void StaticCall::callVoid(std::initializer_list<jvalue> arguments) {
    if (method_ == nullptr) return;
    // The array carries no count: the VM reads as many values as the signature names, so a shorter
    // list would be read past its end.
    env_->CallStaticVoidMethodA(class_, method_, arguments.begin());
    clearException(env_, "call");
}

bool StaticCall::callBoolean(std::initializer_list<jvalue> arguments) {
    if (method_ == nullptr) return false;
    const jboolean answer = env_->CallStaticBooleanMethodA(class_, method_, arguments.begin());
    // The exception is checked before the answer is used, since the returned value means nothing
    // after a throw.
    return !clearException(env_, "call") && answer == JNI_TRUE;
}

jobject StaticCall::callObject(std::initializer_list<jvalue> arguments) {
    if (method_ == nullptr) return nullptr;
    jobject answer = env_->CallStaticObjectMethodA(class_, method_, arguments.begin());
    if (clearException(env_, "call")) {
        if (answer != nullptr) env_->DeleteLocalRef(answer);
        return nullptr;
    }
    return answer;
}

bool clearException(JNIEnv* env, const char* what) {
    if (!env->ExceptionCheck()) return false;
    jthrowable thrown = env->ExceptionOccurred();
    // Cleared before toString is called, as JNI forbids such calls while an exception is pending;
    // the throwable was fetched first because clearing drops it.
    env->ExceptionClear();
    std::string description = "a Java exception";
    if (thrown != nullptr) {
        jclass throwableClass = env->GetObjectClass(thrown);
        jmethodID toString = env->GetMethodID(throwableClass, "toString", "()Ljava/lang/String;");
        auto* text =
            toString ? static_cast<jstring>(env->CallObjectMethod(thrown, toString)) : nullptr;
        // toString can throw too; that second exception is dropped and the general description
        // stays.
        if (env->ExceptionCheck()) env->ExceptionClear();
        if (text != nullptr) {
            description = toUtf8(env, text);
            env->DeleteLocalRef(text);
        }
        env->DeleteLocalRef(throwableClass);
        env->DeleteLocalRef(thrown);
    }
    ENGINE_LOGD(kTag, "%s: %s (cleared)", what, description.c_str());
    return true;
}

// --- Text ---------------------------------------------------------------------------------
// NewStringUTF and GetStringUTFChars speak the VM's modified UTF-8, in which characters
// outside the basic plane are two encoded surrogates; the app's texts are standard UTF-8, so
// they cross as UTF-16 instead.

std::u16string utf8ToUtf16(const std::string& utf8) {
    constexpr char32_t kReplacement = 0xFFFD;
    std::u16string out;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes, and four bytes
    // give two units.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        const unsigned char lead = s[i];
        size_t length = 0;
        char32_t code = 0;
        // The smallest code point that needs this length, used below to reject overlong forms.
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1, code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        }
        size_t used = 1;
        // A stray continuation byte or a lead from 0xF8 up leaves length 0 and is invalid. The end
        // check keeps the loop from reading past n.
        bool valid = length != 0 && i + length <= n;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        for (size_t k = 1; valid && k < length; ++k, ++used) {
            if ((s[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (s[i + k] & 0x3F);
        }
        // Refuses overlong forms (C0 80 gives 0, below 0x80), values past Unicode's end (F4 90 80
        // 80 gives 0x110000) and encoded surrogates (ED A0 80 gives 0xD800).
        if (valid && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (!valid) {
            out.push_back(static_cast<char16_t>(kReplacement));
            i += used;  // a malformed sequence is replaced once, then reading goes on
            continue;
        }
        if (code >= 0x10000) {
            // Splits the remaining 20 bits into two halves: 0x1F600 becomes 0xF600, then D83D and
            // DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t code = utf16[i];
        // The bounds test precedes the reads of the next unit, so a high surrogate at the end of
        // the text counts as lone.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // Reverses the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
            // step of i skips the low half.
            code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;  // a lone surrogate
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            // The lead byte takes the top four bits and the others six each: 0x20AC becomes E2 82
            // AC.
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            // Three bits, then six in each following byte: 0x1F600 becomes F0 9F 98 80.
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

jstring newString(JNIEnv* env, const char* utf8) {
    // A null pointer becomes an empty Java string, so a null result means only that creation
    // failed.
    const std::u16string text = utf8ToUtf16(utf8 ? utf8 : "");
    jstring made = env->NewString(reinterpret_cast<const jchar*>(text.data()),
                                  static_cast<jsize>(text.size()));
    if (made == nullptr) clearException(env, "NewString");
    return made;
}

std::string toUtf8(JNIEnv* env, jstring text) {
    if (text == nullptr) return std::string();
    // The length is asked for separately because GetStringChars does not promise a terminating
    // zero.
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (chars == nullptr) {
        clearException(env, "GetStringChars");
        return std::string();
    }
    // Copied before the release, after which chars may no longer be read.
    std::u16string copy(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(length));
    env->ReleaseStringChars(text, chars);
    return utf16ToUtf8(copy);
}

}  // namespace jni
