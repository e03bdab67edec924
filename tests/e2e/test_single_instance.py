"""End-to-end: one instance per user, whatever the launch's temporary folder or a killed predecessor left behind."""
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import Desktop, wait_until  # noqa: E402
from test_client import BINARY, TLS_DIR, ClientSession, ServiceTestCase  # noqa: E402

STARTS_AT_ONCE = 20


def launch_with(session, **env):
    """Starts the client in the session's desktop with some variables changed."""
    process = subprocess.Popen(session.desktop.with_test_ca_trusted([BINARY]), env={**session.desktop.env, **env},
                               stdout=session.log, stderr=session.log)
    session.desktop.processes.append(process)
    return process


def main_windows(session):
    return [w for w in session.desktop.windows()
            if "quorvane" in w.classes and w.name == "Quorvane" and (w.width, w.height) == (800, 600)
            and session.desktop.viewable(w.id)]


class SingleInstanceTests(ServiceTestCase):
    def test_one_survivor_after_a_killed_instance_and_many_starts_at_once(self):
        s = ClientSession(self)
        survivor = s.client
        for trial in range(3):
            survivor.send_signal(signal.SIGKILL)
            survivor.wait()
            wait_until(lambda: not main_windows(s), what="the killed instance's window to go")
            starts = [s.launch() for _ in range(STARTS_AT_ONCE)]
            # Every start but one hands over and ends with status 0.
            wait_until(lambda: sum(p.poll() is None for p in starts) <= 1, timeout=120, interval=0.5,
                       what=f"the hand-offs to end (trial {trial})")
            time.sleep(2)
            running = [p for p in starts if p.poll() is None]
            self.assertEqual(len(running), 1, f"trial {trial}: exactly one instance must survive")
            self.assertEqual([p.returncode for p in starts if p is not running[0]], [0] * (STARTS_AT_ONCE - 1))
            wait_until(lambda: len(main_windows(s)) == 1, timeout=60, what="the survivor's window")
            time.sleep(1)
            self.assertEqual(len(main_windows(s)), 1)
            survivor = running[0]
        s.main = main_windows(s)[0]
        s.shot("single-instance-survivor")

    def test_another_temporary_folder_still_hands_over(self):
        s = ClientSession(self)
        other_tmp = os.path.join(s.desktop.home, "another-tmp")
        os.makedirs(other_tmp)
        s.close_window()
        wait_until(lambda: not s.shown(), what="the window to hide")
        second = launch_with(s, TMPDIR=other_tmp)
        self.assertEqual(second.wait(timeout=60), 0)
        wait_until(s.shown, what="the window to come back")
        self.assertEqual(len(main_windows(s)), 1, "a second launch must not open a window")
        self.assertIsNone(s.client.poll())

    def test_a_long_temporary_folder_path_starts_and_hands_over(self):
        s = ClientSession(self)
        s.choose_from_tray_menu(["Up", "Return"])  # Выход
        self.assertEqual(s.client.wait(timeout=30), 0)
        long_tmp = os.path.join(s.desktop.home, "t" * 60, "deeper-temporary-folder-" + "x" * 60)
        os.makedirs(long_tmp)
        self.assertGreater(len(long_tmp), 110)
        s.client = launch_with(s, TMPDIR=long_tmp)
        s.main = wait_until(s.find_main, timeout=60, what="the window of a start with a long TMPDIR")
        wait_until(lambda: s.desktop.viewable(s.main.id), what="the window to show")
        self.assertIsNone(s.client.poll())
        s.close_window()
        wait_until(lambda: not s.shown(), what="the window to hide")
        second = s.launch()
        self.assertEqual(second.wait(timeout=60), 0)
        wait_until(s.shown, what="the window to come back")
        s.shot("long-tmpdir")
        self.assertEqual(len(main_windows(s)), 1)


class TakenMeetingPlaceTests(ServiceTestCase):
    """Without a session runtime folder, instances meet in a folder under /tmp that anyone may create
    first. The client runs as a user id of the test's own, so the name it looks for is the test's alone."""

    @unittest.skipUnless(os.geteuid() == 0, "making a folder of another user needs root")
    def test_starts_and_hands_over_when_another_user_made_the_shared_folder_first(self):
        uid = 40000 + os.getpid() % 20000
        shared = f"/tmp/ru.quorvane.desktop-{uid}"
        nobody = 65534

        def another_users_folder():
            os.mkdir(shared, 0o700)
            os.chown(shared, nobody, nobody)

        def another_users_link():
            os.symlink("/tmp", shared)
            os.lchown(shared, nobody, nobody)

        def own_folder_open_to_everyone():
            os.mkdir(shared)
            os.chmod(shared, 0o777)
            os.chown(shared, uid, uid)

        for what, make, owner in (("another user's folder", another_users_folder, nobody),
                                  ("another user's link", another_users_link, nobody),
                                  ("its own folder, open to everyone", own_folder_open_to_everyone, uid)):
            with self.subTest(what):
                make()
                try:
                    self.starts_and_hands_over(uid)
                    self.assertEqual(os.lstat(shared).st_uid, owner)
                    if os.path.isdir(shared) and not os.path.islink(shared):
                        self.assertEqual(os.listdir(shared), [], "the client wrote into another user's folder")
                finally:
                    if os.path.islink(shared) or not os.path.isdir(shared):
                        os.unlink(shared)
                    else:
                        shutil.rmtree(shared)

    def starts_and_hands_over(self, uid):
        with Desktop(TLS_DIR) as desktop, open(f"{desktop.home}/client.log", "w") as log:
            env = {k: v for k, v in desktop.env.items() if k != "XDG_RUNTIME_DIR"}
            subprocess.run(["chown", "-R", f"{uid}:{uid}", desktop.home], check=True)
            as_user = ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", BINARY]
            first = subprocess.Popen(as_user, env=env, stdout=log, stderr=log)
            desktop.processes.append(first)

            def windows():
                return [w for w in desktop.windows()
                        if "quorvane" in w.classes and w.name == "Quorvane" and (w.width, w.height) == (800, 600)
                        and desktop.viewable(w.id)]
            wait_until(windows, timeout=90, what="the first instance's window")
            self.assertIsNone(first.poll())
            second = subprocess.Popen(as_user, env=env, stdout=log, stderr=log)
            desktop.processes.append(second)
            self.assertEqual(second.wait(timeout=60), 0)
            time.sleep(1)
            self.assertEqual(len(windows()), 1, "the second start must hand over to the first")
            self.assertIsNone(first.poll())
            place = f"{env['XDG_DATA_HOME']}/ru.quorvane.desktop/instance"
            self.assertEqual(os.stat(place).st_mode & 0o777, 0o700)
            self.assertTrue(os.path.exists(f"{place}/ru.quorvane.desktop.sock"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
