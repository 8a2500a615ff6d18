#pragma once
// The Java VM of the android tests: one per test process (a process can create only one),
// made by a global test environment before the first test, with the Java stand-ins and the
// test's own classes on its class path and JNI checking on. Creating it resets the process's
// locale from the environment, so the number format is put back to "C" right after.
//
// The VM is made as an app's is: the main activity's class initialiser loads the library
// "trel", which is linked into this program, so the VM runs its JNI_OnLoad_trel and finds the
// native methods by their JNI names in the program.
//
// A build with ThreadSanitizer makes no VM (the VM is not built for it); tests that need one
// skip there, and the thread tests let a plain thread stand in for the Java thread.

#include <jni.h>

#include <string>
#include <vector>

namespace trel_test {

/// True when this build can run the VM (false under ThreadSanitizer).
bool javaAvailable();
/// The VM's environment on the thread that made the VM (the test's main thread); null when
/// there is no VM.
JNIEnv* mainEnv();

/// The calls the stand-ins recorded since the last take ("Class.method(arg|arg)"), as
/// UTF-16, and forgets them.
std::vector<std::u16string> takeCalls();
/// The Java thread names of the calls not taken yet.
std::vector<std::string> callThreads();
/// True when the VM could collect every text argument the stand-ins received.
bool argumentsCollected();

/// Static fields of the stand-ins: the asset directory Platform.getAssetManager serves
/// ("" answers no asset manager) and what TrelActivity.isConnected answers.
void setAssetRoot(const std::string& directory);
void setConnected(bool connected);

/// Calls a static void method of a class on the class path with text or no arguments; fails
/// the test when it cannot be called or throws.
void callJava(const char* className, const char* method, const char* text = nullptr);
void callJava(const char* className, const char* method, const char* signature, const jvalue* args);

}  // namespace trel_test

#define TREL_REQUIRE_JAVA() \
    if (!::trel_test::javaAvailable()) GTEST_SKIP() << "no Java VM in this build"
