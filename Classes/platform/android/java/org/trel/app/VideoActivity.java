package org.trel.app;

/** Stand-in for the full-screen video player: tells the app when a video is over. */
public final class VideoActivity {
    /** The video ended or the viewer left it. */
    public native void onOver();

    /** Ends the video on a Java thread of its own, as the player's completion listener does. */
    public static void endOnJavaThread() throws InterruptedException {
        Thread player = new Thread(() -> new VideoActivity().onOver(), "video-player");
        player.start();
        player.join();
    }
}
