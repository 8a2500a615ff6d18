/*
 * Starts a Java VM inside the test process and gives the tests a small JNI bridge to it. An
 * environment registered during static initialisation fills g_vm and g_env before the first test;
 * the helpers that reach Java then use g_env through mainEnv(), so they belong on the thread that
 * made the VM. Log answers come back as Java arrays, fetched by callStatic and turned into C++
 * strings by toStrings, while setStaticField and callJava carry values and calls into Java. The
 * helpers delete their local references themselves, because this thread never returns to Java,
 * which would release them.
 */
#include "JavaVm.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace trel_test {

namespace {

#if defined(__SANITIZE_THREAD__)
// A constant instead of an #if around the code keeps SetUp compiled in both builds; here it
// returns at once and g_env stays null.
constexpr bool kJavaInThisBuild = false;
#else
constexpr bool kJavaInThisBuild = true;
#endif

JavaVM* g_vm = nullptr;
// A JNIEnv belongs to one thread, so this pointer must not be used from a thread that a test
// starts.
JNIEnv* g_env = nullptr;

class JavaVmEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!kJavaInThisBuild) return;
        // Both strings must outlive JNI_CreateJavaVM, since the options hold only pointers into
        // them.
        std::string classPath = std::string("-Djava.class.path=") + TREL_ANDROID_CLASSPATH;
        std::string libraryPath = "-Djava.library.path=/nonexistent";  // "trel" is built in
        JavaVMOption options[] = {
            {const_cast<char*>(classPath.c_str()), nullptr},
            {const_cast<char*>(libraryPath.c_str()), nullptr},
            {const_cast<char*>("-Xcheck:jni"), nullptr},
            {const_cast<char*>("-Xmx96m"), nullptr},
            {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
            {const_cast<char*>("-XX:TieredStopAtLevel=1"), nullptr},
        };
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = sizeof options / sizeof options[0];
        args.options = options;
        // An option the VM does not know makes its creation fail instead of being dropped
        // silently.
        args.ignoreUnrecognized = JNI_FALSE;
        void* env = nullptr;
        // A fatal failure in a global environment keeps googletest from running the tests.
        ASSERT_EQ(JNI_CreateJavaVM(&g_vm, &env, &args), JNI_OK) << "the Java VM could not be made";
        g_env = static_cast<JNIEnv*>(env);
        // The VM set the locale from the environment; the app reads and writes numbers in "C".
        std::setlocale(LC_NUMERIC, "C");

        // As in the app: the main activity's class initialiser loads the library.
        jclass activity = g_env->FindClass("org/trel/app/TrelActivity");
        ASSERT_NE(activity, nullptr);
        // Looking up a static method initialises the class, so the library is loaded by now; the
        // id itself is not needed.
        ASSERT_NE(g_env->GetStaticMethodID(activity, "isConnected", "()Z"), nullptr);
        ASSERT_FALSE(g_env->ExceptionCheck());
        g_env->DeleteLocalRef(activity);
    }
    // The VM is not destroyed: it would wait for every Java thread; the process ends it.
};

// The variable exists only so that its initialiser runs before main; googletest owns the
// environment object.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new JavaVmEnvironment);

// Takes over the caller's local reference to the array and deletes it. A null array, as after a
// failed callStatic, gives an empty list; the elements must be non-null strings.
std::vector<std::u16string> toStrings(JNIEnv* env, jobjectArray array) {
    std::vector<std::u16string> out;
    if (array == nullptr) return out;
    const jsize n = env->GetArrayLength(array);
    for (jsize i = 0; i < n; ++i) {
        auto* text = static_cast<jstring>(env->GetObjectArrayElement(array, i));
        const jchar* chars = env->GetStringChars(text, nullptr);
        // The characters need not end in a zero, so the length is passed along.
        out.emplace_back(reinterpret_cast<const char16_t*>(chars), env->GetStringLength(text));
        env->ReleaseStringChars(text, chars);
        // Released inside the loop, or a long log would pile up one local reference per entry.
        env->DeleteLocalRef(text);
    }
    env->DeleteLocalRef(array);
    return out;
}

// The answer is a local reference the caller must delete. A failed lookup or a Java exception is
// recorded as a test failure without ending the test.
jobject callStatic(const char* className, const char* method, const char* signature) {
    JNIEnv* env = mainEnv();
    jclass type = env->FindClass(className);
    jmethodID id = type ? env->GetStaticMethodID(type, method, signature) : nullptr;
    EXPECT_NE(id, nullptr) << className << "." << method;
    jobject answer = id ? env->CallStaticObjectMethod(type, id) : nullptr;
    EXPECT_FALSE(env->ExceptionCheck());
    // An exception left pending would make later JNI calls invalid.
    env->ExceptionClear();
    if (type) env->DeleteLocalRef(type);
    return answer;
}

void setStaticField(const char* className, const char* field, const char* signature, jvalue value) {
    JNIEnv* env = mainEnv();
    jclass type = env->FindClass(className);
    ASSERT_NE(type, nullptr);
    jfieldID id = env->GetStaticFieldID(type, field, signature);
    ASSERT_NE(id, nullptr);
    // The signature's first letter picks the union member to read: "Z" takes value.z, while
    // "Ljava/lang/String;" takes value.l. Other primitive types have no branch here.
    if (signature[0] == 'Z')
        env->SetStaticBooleanField(type, id, value.z);
    else
        env->SetStaticObjectField(type, id, value.l);
    env->DeleteLocalRef(type);
}

}  // namespace

bool javaAvailable() {
    return kJavaInThisBuild && g_env != nullptr;
}
JNIEnv* mainEnv() {
    return g_env;
}

std::vector<std::u16string> takeCalls() {
    return toStrings(mainEnv(), static_cast<jobjectArray>(callStatic("org/trel/app/CallLog", "take",
                                                                     "()[Ljava/lang/String;")));
}

// Entries pair by index with those of takeCalls(), so call this first: taking the calls empties
// the log.
std::vector<std::string> callThreads() {
    std::vector<std::string> out;
    for (const std::u16string& name :
         toStrings(mainEnv(), static_cast<jobjectArray>(callStatic(
                                  "org/trel/app/CallLog", "threads", "()[Ljava/lang/String;"))))
        out.emplace_back(name.begin(), name.end());  // thread names are ASCII
    return out;
}

bool argumentsCollected() {
    JNIEnv* env = mainEnv();
    jclass type = env->FindClass("org/trel/app/CallLog");
    jmethodID id = env->GetStaticMethodID(type, "argumentsCollected", "()Z");
    const bool collected = env->CallStaticBooleanMethod(type, id) == JNI_TRUE;
    EXPECT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(type);
    return collected;
}

void setAssetRoot(const std::string& directory) {
    JNIEnv* env = mainEnv();
    jvalue value;
    value.l = directory.empty() ? nullptr : env->NewStringUTF(directory.c_str());
    setStaticField("org/trel/app/Platform", "assetRoot", "Ljava/lang/String;", value);
    // The static field keeps the string alive by itself, so the local reference can go.
    if (value.l) env->DeleteLocalRef(value.l);
}

void setConnected(bool connected) {
    jvalue value;
    value.z = connected ? JNI_TRUE : JNI_FALSE;
    setStaticField("org/trel/app/TrelActivity", "connected", "Z", value);
}

// `args` may be null only for a signature without parameters. The ASSERTs return from this
// function alone, so the calling test carries on after a failure.
void callJava(const char* className, const char* method, const char* signature,
              const jvalue* args) {
    JNIEnv* env = mainEnv();
    jclass type = env->FindClass(className);
    ASSERT_NE(type, nullptr) << className;
    jmethodID id = env->GetStaticMethodID(type, method, signature);
    ASSERT_NE(id, nullptr) << className << "." << method << signature;
    env->CallStaticVoidMethodA(type, id, args);
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        ADD_FAILURE() << className << "." << method << " threw";
    }
    env->DeleteLocalRef(type);
}

void callJava(const char* className, const char* method, const char* text) {
    JNIEnv* env = mainEnv();
    // Only a null pointer selects the method without parameters; an empty text is still passed as
    // a Java string.
    if (text == nullptr) {
        callJava(className, method, "()V", nullptr);
        return;
    }
    jvalue arg;
    arg.l = env->NewStringUTF(text);
    callJava(className, method, "(Ljava/lang/String;)V", &arg);
    env->DeleteLocalRef(arg.l);
}

}  // namespace trel_test
