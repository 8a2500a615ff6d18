/*
 * Deleting the context detaches the calling thread, unless Java attached it.
 */
#include "Classes/platform/android/AndroidThreadContext.h"

#include "Classes/platform/android/JniSupport.h"

AndroidThreadContext::~AndroidThreadContext() {
    jni::detachCurrentThread();
}
