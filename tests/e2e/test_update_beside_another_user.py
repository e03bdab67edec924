"""An accepted update on a machine shared with another user: the real client
under Xvfb, run as a user of its own with a temporary folder that every
user may create names in, like /tmp. The other user got to the name of the
client's download folder there first, or a link stands where the client
keeps its partial package. The update must still reach the installer, and
nothing that is not the client's may be written, removed or followed."""
import hashlib
import os
import shutil
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import wait_until  # noqa: E402
from service_stub import manifest_body  # noqa: E402
from test_client import (SERVICE, ClientSession, HeldTail, ServiceTestCase, read, signed_zip,  # noqa: E402
                         write_installer)

OTHER_USER = 61020
CLIENT_USER = 61021
PACKAGE_NAME = "Quorvane"
VERSION = "0.2.0"


def snapshot(top):
    """`top` and everything below it, never through a link: each entry's
    type and mode, owner, group and change times, a file's size and hash
    and a link's target."""
    entries = {}

    def note(path):
        info = os.lstat(path)
        what = (info.st_mode, info.st_uid, info.st_gid, info.st_mtime_ns, info.st_ctime_ns)
        if stat.S_ISREG(info.st_mode):
            what += (info.st_size, hashlib.sha256(read(path, "rb")).hexdigest())
        elif stat.S_ISLNK(info.st_mode):
            what += (os.readlink(path),)
        entries[os.path.relpath(path, top)] = what
        if stat.S_ISDIR(info.st_mode):
            for name in sorted(os.listdir(path)):
                note(os.path.join(path, name))
    note(top)
    return entries


@unittest.skipUnless(os.geteuid() == 0, "needs root, to run the client and the other user as users of their own")
class UpdateBesideAnotherUserTests(ServiceTestCase):
    def setUp(self):
        super().setUp()
        self.base = tempfile.mkdtemp(prefix="quorvane-e2e-two-users-")
        self.addCleanup(shutil.rmtree, self.base, ignore_errors=True)
        os.chmod(self.base, 0o755)
        self.shared = self.make_folder(os.path.join(self.base, "tmp"), 0, 0o1777)
        # The temporary folder's name for the client's downloads, whoever made it.
        self.temp_root = os.path.join(self.shared, f"{PACKAGE_NAME}-downloads-{CLIENT_USER}")

        body, signature = signed_zip([("setup.exe", write_installer),
                                      ("padding.bin", lambda entry: entry.write(os.urandom(512 * 1024)))])
        # Half of the package arrives, then the server waits for the test:
        # the partial package is looked at while it is there.
        self.tail = HeldTail(len(body) // 2)
        rec = self.service.recorder
        rec.slow_files["/pkg.zip"] = (body, 16 * 1024, 0.005, self.tail)
        rec.update_manifest = (200, manifest_body({"version": VERSION, "platforms": {
            "windows-x86_64-nsis": {"url": f"{SERVICE}/pkg.zip", "signature": signature}}}))

    @staticmethod
    def make_folder(path, owner, mode):
        os.mkdir(path)
        os.chown(path, owner, owner)
        os.chmod(path, mode)  # past the umask
        return path

    @staticmethod
    def make_file(path, owner, mode, content):
        with open(path, "wb") as f:
            f.write(content)
        os.chown(path, owner, owner)
        os.chmod(path, mode)
        return path

    @staticmethod
    def make_link(path, target, owner):
        os.symlink(target, path)
        os.lchown(path, owner, owner)
        return path

    def their_folder(self, path):
        """A folder of the other user's that anyone may write in, with a file of theirs."""
        self.make_folder(path, OTHER_USER, 0o777)
        self.make_file(os.path.join(path, "notes.txt"), OTHER_USER, 0o644, b"the other user's notes\n")
        return path

    def update(self, download_folder):
        """Runs the client as its own user and accepts the offer; half-way
        through the download, the partial package must be a regular file of
        the client's own in `download_folder`, a function of the session.
        Then waits for the hand-off to the stand-in installer."""
        s = ClientSession(self, user=CLIENT_USER, temp_dir=self.shared)
        try:
            s.accept_offer()
            wait_until(self.tail.reached.is_set, timeout=60, what="half of the package to arrive")
            partial = os.path.join(download_folder(s), "package.part")
            info = wait_until(lambda: os.path.lexists(partial) and os.lstat(partial),
                              what=f"the partial package at {partial}")
            self.assertTrue(stat.S_ISREG(info.st_mode), f"{partial} is a regular file")
            self.assertEqual((info.st_uid, info.st_nlink, stat.S_IMODE(info.st_mode)), (CLIENT_USER, 1, 0o600))
        finally:
            self.tail.release()

        failed = lambda: s.dialog("Ошибка обновления")  # noqa: E731
        wait_until(lambda: s.client.poll() is not None or failed(), timeout=120, what="the hand-off")
        self.assertIsNone(failed(), f"the update failed:\n{s.update_log()}")
        self.assertEqual(s.client.wait(timeout=30), 0, "the client hands off and exits")
        mark = os.path.join(s.desktop.home, "installer-ran.txt")
        wait_until(lambda: os.path.exists(mark), what="the installer to run")
        self.assertEqual(os.stat(mark).st_uid, CLIENT_USER, "the installer runs as the client's user")
        self.assertNotIn("[error]", s.update_log())
        return s

    def cache_folder(self, s):
        return os.path.join(s.desktop.env["XDG_CACHE_HOME"], f"{PACKAGE_NAME}-downloads", VERSION)

    def test_their_folder_open_to_all_in_the_way(self):
        theirs = self.their_folder(self.temp_root)
        before = snapshot(theirs)

        s = self.update(self.cache_folder)

        self.assertEqual(snapshot(theirs), before, "the other user's folder and file are as they were")
        self.assertFalse(os.path.lexists(os.path.dirname(self.cache_folder(s))), "the download is cleaned up")

    def test_their_link_to_a_folder_of_theirs_in_the_way(self):
        theirs = self.their_folder(os.path.join(self.base, "theirs"))
        self.make_link(self.temp_root, theirs, OTHER_USER)
        before = snapshot(theirs), snapshot(self.temp_root)

        s = self.update(self.cache_folder)

        self.assertEqual((snapshot(theirs), snapshot(self.temp_root)), before,
                         "nothing is written or removed through the link, which stays")
        self.assertFalse(os.path.lexists(os.path.dirname(self.cache_folder(s))), "the download is cleaned up")

    def test_a_link_in_place_of_the_partial_package_is_not_followed(self):
        own_folder = self.make_folder(self.temp_root, CLIENT_USER, 0o700)
        version_folder = self.make_folder(os.path.join(own_folder, VERSION), CLIENT_USER, 0o700)
        # A file the client's user may write: only not following the link keeps it whole.
        victim = self.make_file(os.path.join(self.base, "victim"), CLIENT_USER, 0o600, b"the user's own file\n")
        self.make_link(os.path.join(version_folder, "package.part"), victim, CLIENT_USER)
        before = snapshot(victim)

        s = self.update(lambda _: version_folder)

        self.assertEqual(snapshot(victim), before, "the link's target is unchanged")
        self.assertIn("the partial update download was not a regular file of ours; removed it, starting from byte 0",
                      s.update_log())
        self.assertFalse(os.path.lexists(own_folder), "the download is cleaned up")


if __name__ == "__main__":
    unittest.main(verbosity=2)
