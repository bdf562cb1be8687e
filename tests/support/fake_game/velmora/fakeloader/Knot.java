package velmora.fakeloader;

/** A stand-in for a mod loader's entry point: it says so, then starts the game. */
public final class Knot {
    private Knot() {}

    public static void main(String[] args) throws Exception {
        System.out.println("fake-loader started");
        System.out.flush();
        net.minecraft.client.main.Main.main(args);
    }
}
