import type { TranslationFamily } from '../types';

// The unsaved-changes dialog.
const confirm: TranslationFamily = {
  'confirm.unsavedTitle': { en: 'Unsaved Changes', zh: '未保存的更改' },
  'confirm.unsavedOne': { en: 'Do you want to save the changes you made to "{name}"?', zh: '是否保存对“{name}”所做的更改？' },
  'confirm.unsavedMany': {
    en: 'You have {count} files with unsaved changes. Do you want to save them?',
    zh: '有 {count} 个文件存在未保存的更改，是否保存？',
  },
  'confirm.unsavedHint': { en: "Your changes will be lost if you don't save them.", zh: '如果不保存，您的更改将会丢失。' },
  'confirm.save': { en: 'Save', zh: '保存' },
  'confirm.saveAll': { en: 'Save All', zh: '全部保存' },
  'confirm.dontSave': { en: "Don't Save", zh: '不保存' },
  'confirm.cancel': { en: 'Cancel', zh: '取消' },
};

export default confirm;
